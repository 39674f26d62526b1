#pragma once

// Outside programs the encode tests check their streams with.

#include <cstdio>
#include <map>
#include <string>

namespace pixvane::test {

// Runs a shell command as it stands; its standard output and its exit
// status (-1 when it could not start).
inline std::string RunOutput(const std::string& command, int* status = nullptr) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status)
            *status = -1;
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int rc = ::pclose(p);
    if (status)
        *status = rc;
    return out;
}

// The same with the command's standard error in the output.
inline std::string RunCapture(const std::string& command, int* status = nullptr) {
    return RunOutput(command + " 2>&1", status);
}

// ffprobe's flat output as key -> value (quotes removed), for example
// "streams.stream.0.codec_name" -> "mpeg2video".
inline std::map<std::string, std::string> Probe(const std::string& file,
                                                const std::string& extra = "") {
    std::map<std::string, std::string> out;
    const std::string text = RunCapture("ffprobe -v error " + extra +
                                        " -show_entries stream=index,id,codec_name,codec_type,"
                                        "width,height,r_frame_rate,display_aspect_ratio,"
                                        "sample_rate,channels,nb_read_frames:format=format_name"
                                        " -of flat '" +
                                        file + "'");
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(at, nl - at);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string v = line.substr(eq + 1);
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            out[line.substr(0, eq)] = v;
        }
        at = nl + 1;
    }
    return out;
}

// The stream index of ffprobe's output with that codec type ("video"), or -1.
inline int ProbeIndex(const std::map<std::string, std::string>& p, const std::string& type,
                      int nth = 0) {
    for (int i = 0; i < 16; ++i) {
        auto it = p.find("streams.stream." + std::to_string(i) + ".codec_type");
        if (it != p.end() && it->second == type && nth-- == 0)
            return i;
    }
    return -1;
}

inline std::string ProbeValue(const std::map<std::string, std::string>& p, int index,
                              const std::string& key) {
    auto it = p.find("streams.stream." + std::to_string(index) + "." + key);
    return it == p.end() ? std::string() : it->second;
}

}  // namespace pixvane::test
