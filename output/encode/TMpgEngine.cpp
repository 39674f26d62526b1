/*
 * Has an external program encode the video while a frame server in this process supplies the
 * pictures and sound. Encode starts the server, writes the server's channel name into a small
 * source file, and has RunEncoder fill in a job template, run the program on it and check the
 * output. For a DVD program stream the program makes only the video, and the built-in engine then
 * multiplexes it with the sound and sub-pictures. Jobs the program is not used for go to the
 * built-in engine whole. Results are 0, 1 for cancelled and 2 for failure.
 */
#include "output/encode/TMpgEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "services/DecoratedString.h"
#include "services/RegString.h"
#include "services/Settings.h"
#include "output/frameserve/IPC.h"
#include "platform/codec/CodecPresets.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/ChildProcess.h"
#include "resources/RawResource.h"
#include "util/FileUtil.h"

namespace {

std::string Trim(const std::string& s) {
    const std::size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// The path must be absolute, so the answer does not depend on the current folder, and must name a
// regular file, since directories can carry the execute permission too.
bool IsRunnable(const std::string& path) {
    struct stat st;
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The job is lines of key=value with values in single quotes and blocks
// between '<' and '>': a path holding a line end, a quote, a block mark or a
// brace would end its value early or open a block. There is no escape the
// encoder is known to read, so such a path is refused.
bool FitsInJob(const std::string& path) {
    // The bytes are taken as unsigned so that those of UTF-8 letters, 0x80 and up, do not count as
    // negative and get refused as control characters.
    for (const unsigned char c : path)
        if (c < 0x20 || c == 0x7F || std::strchr("'<>{}", c) != nullptr)
            return false;
    return true;
}

void RemoveQuietly(const std::string& path) {
    if (!path.empty())
        std::remove(path.c_str());
}

// The rows are picked by the format number and the columns by the TV standard, NTSC first. Each
// entry names a setting that holds the path of an override file.
const char* const kOverrideSettings[3][2] = {
    {"TMpgEncDvdNTSC", "TMpgEncDvdPAL"},
    {"TMpgEncSvcdNTSC", "TMpgEncSvcdPAL"},
    {"TMpgEncVcdNTSC", "TMpgEncVcdPAL"},
};

}  // namespace

BOOL FindExternalEncoder(std::string* path) {
    // The reader's registration, as the encoder would look for it; nothing
    // here reads it back.
    std::string folder;
    GetProgramFolder(folder);
    CRegString registration("Software\\VFPlugin\\Pixvane", "");
    const std::string reader = folder + "JQZvfapi.so";
    // Written only when it differs, so repeated lookups do not store the same value again.
    if (registration.GetValue() != reader)
        registration = reader.c_str();

    // Only our own setting names the program; another program's registry
    // entries are not trusted to say what we run.
    std::string program = GetSettingString("TMpgEnc", "");
    if (!IsRunnable(program))
        program.clear();
    // The path is set to empty when nothing runnable is found; callers that only want the yes or
    // no pass null.
    if (path != nullptr)
        *path = program;
    return program.empty() ? FALSE : TRUE;
}

CTMpgEngine::CTMpgEngine() = default;
CTMpgEngine::~CTMpgEngine() = default;

// Once the built-in engine has taken over, its text is the one that counts; until then the text is
// this class's own.
const char* CTMpgEngine::GetError() {
    return m_inner != nullptr ? m_inner->GetError() : m_error.c_str();
}

std::unique_ptr<CMcMpgEngine> CTMpgEngine::MakeInnerEngine() {
    auto engine = std::make_unique<CMcMpgEngine>();
    engine->SetFormat(m_format, m_tv, m_wide);
    engine->SetAudioMode(m_audioMode);
    engine->SetSampleRate(m_sampleRate);
    engine->SetElementaryStreams(!m_programStream);
    engine->SetQuality(m_quality);
    engine->SetCustomSize(m_customWidth, m_customHeight);
    return engine;
}

BOOL CTMpgEngine::StartServing(const std::string& serverFile, IVideoSrc* video, IAudioSrc* sound,
                               IProgress* progress) {
    const std::string channel = CIPC::MakeName();
    m_server.Setup(channel.c_str(), video, sound, progress);
    if (!m_server.Start(nullptr)) {
        m_error = "No frame server is available for the outside encoder.";
        return FALSE;
    }
    // The wait can also end because the server gave up, so whether it is serving is asked
    // separately and its end text becomes part of the error.
    m_server.WaitReady();
    if (!m_server.IsServing()) {
        m_server.StopAndWait();
        m_error =
            "No frame server is available for the outside encoder: " + m_server.GetEndText() + ".";
        return FALSE;
    }
    // The reader learns the channel from the file it is given as its source:
    // the name is random per run, so it cannot be derived from the path.
    pixvane::AtomicFile file;
    // The name is written only once the server is serving, so a reader that finds it can connect.
    // If the file cannot be written, the server has to be stopped again, as nobody would come to
    // it.
    if (!file.Open(serverFile, 0600) || !file.Write(channel.data(), channel.size()) ||
        !file.Commit()) {
        m_server.Abort();
        m_server.StopAndWait();
        m_error = serverFile + ": " + std::strerror(file.Error() ? file.Error() : EIO);
        return FALSE;
    }
    return TRUE;
}

void CTMpgEngine::StopServing() {
    // The server is told to end before it is waited for; the wait alone would last as long as it
    // goes on serving.
    m_server.Abort();
    m_server.StopAndWait();
}

BOOL CTMpgEngine::IsServingCancelled() {
    return m_server.IsCancelled();
}

int CTMpgEngine::Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
                        IProgress* progress) {
    m_inner.reset();
    m_error.clear();
    m_cancelled = false;
    // No video, a single picture and the two custom formats are left to the built-in engine.
    if (video == nullptr || video->GetFrameCount() == 1 || m_format == kFormatCustom ||
        m_format == kFormatCustom2) {
        m_inner = MakeInnerEngine();
        return m_inner->Encode(video, sound, subpics, path, progress);
    }
    if (path == nullptr || *path == '\0') {
        m_error = "No output path was given.";
        return 2;
    }
    // The helper files take their names from what the program writes: for movie.mpg the source
    // file is movie.mpg.atv and the job movie.mpg.tbe. For a DVD program stream the program writes
    // a separate video file, since path is kept for the multiplexed result.
    const bool muxAfter = m_programStream && m_format == kFormatDvd;
    const std::string encoderOut = muxAfter ? ReplaceExtension(path, "MPV") : std::string(path);
    const std::string serverFile = encoderOut + ".atv";
    {
        pixvane::AtomicFile file;
        // Creates an empty file first, so that a folder that cannot be written to is found out
        // before a server is started. StartServing later replaces it with the channel name.
        if (!file.Open(serverFile, 0600) || !file.Commit()) {
            m_error = serverFile + ": " + std::strerror(file.Error() ? file.Error() : EIO);
            return 2;
        }
    }
    if (!StartServing(serverFile, video, sound, progress)) {
        RemoveQuietly(serverFile);
        return 2;
    }
    // A format outside 0 to 2 uses the first row, and a tv value other than 1 the NTSC column.
    const std::string overrides = GetSettingString(
        kOverrideSettings[m_format < 0 || m_format > 2 ? 0 : m_format][m_tv == 1 ? 1 : 0], "");
    if (!overrides.empty())
        ReadJobOverrides(overrides.c_str());

    const BOOL videoOnly = !m_programStream || muxAfter;
    const BOOL ran = RunEncoder(serverFile.c_str(), encoderOut.c_str(), videoOnly);
    // The server was given the caller's sources, so it is stopped whatever the program did, before
    // this method returns and before the multiplexing pass reads the sound itself.
    StopServing();
    RemoveQuietly(serverFile);
    // What the encoder may have begun is not a finished stream; a file it
    // never got to (a refused path) is left alone.
    if (m_cancelled || IsServingCancelled()) {
        if (m_outputTaken)
            RemoveQuietly(encoderOut);
        return 1;
    }
    // The cancel is tested first because RunEncoder returns FALSE for it as well; what arrives
    // here is a real failure, with its text already set.
    if (!ran) {
        if (m_outputTaken)
            RemoveQuietly(encoderOut);
        return 2;
    }
    if (!muxAfter)
        return 0;
    m_inner = MakeInnerEngine();
    // The built-in engine writes path itself, and its result and error text become those of the
    // whole encode.
    const int result = m_inner->EncodeFromFile(encoderOut.c_str(), sound, subpics, path, progress);
    // The video stream is only a step of the build: it goes whatever the result.
    RemoveQuietly(encoderOut);
    return result;
}

// Sets the values for the names that start with $$ in the job template. SubstituteLine looks them
// up when the job is written, so this must run before WriteJobFile.
void CTMpgEngine::SetJobVariables(const std::string& serverFile, const std::string& outputPath,
                                  BOOL videoOnly) {
    const bool pal = m_tv == 1;
    const bool wide = m_wide != FALSE;
    m_variables["$$VIDEO_SRC_FNAME"] = serverFile;
    m_variables["$$VIDEO_OUT_FNAME"] = outputPath;
    m_variables["$$VIDEO_FRAMERATE"] = pal ? "3" : "4";
    m_variables["$$VIDEO_FORMAT"] = pal ? "1" : "2";
    m_variables["$$VIDEO_SRC_ASPECT"] = wide ? "14" : "13";
    m_variables["$$VIDEO_OUTPUT"] =
        videoOnly ? "MPEG_OutputStreamType_VideoOnly" : "MPEG_OutputStreamType_System_VideoAudio";
    // The same source file stands for the sound too, as the one server supplies both.
    m_variables["$$AUDIO_SRC_FNAME"] = videoOnly ? "" : serverFile;
    // Any other type is encoded as a DVD stream.
    const int preset =
        m_format == kFormatSvcd || m_format == kFormatVcd ? PresetOfFormat(m_format) : kPresetDvd;
    // The choice above leaves only the SVCD, VCD or DVD preset, so the lookup is made for one of
    // these three.
    const pixvane::codec::DiscPreset& disc = *pixvane::codec::FindDiscPreset(preset);
    int width = 0, height = 0;
    pixvane::codec::PresetFrameSize(disc, pal, false, width, height);
    m_variables["$$VIDEO_WIDTH"] = std::to_string(width);
    m_variables["$$VIDEO_HEIGHT"] = std::to_string(height);
    m_variables["$$VIDEO_ASPRATIO"] =
        std::to_string(pixvane::codec::PresetAspectCode(disc, pal, wide));
    if (preset == kPresetSvcd) {
        m_variables["$$VIDEO_TYPE"] = pal ? "$$SVCD_PAL" : "$$SVCD_NTSC";
    } else if (preset == kPresetVcd) {
        m_variables["$$VIDEO_TYPE"] = pal ? "$$VCD_PAL" : "$$VCD_NTSC";
    } else {
        m_variables["$$VIDEO_TYPE"] = pal ? "$$DVD_PAL" : "$$DVD_NTSC";
        m_variables["$$GOP_P_FRAMECNT"] = pal ? "4" : "5";
        m_variables["$$GOP_MAXFRAME"] = pal ? "15" : "18";
    }
}

// Returns TRUE only when the program ended with status 0 and left a non-empty file. Otherwise
// m_error tells why, except after a cancel, which the caller knows from m_cancelled.
BOOL CTMpgEngine::RunEncoder(const char* serverFile, const char* outputPath, BOOL videoOnly) {
    m_cancelled = false;
    m_outputTaken = false;
    std::string program;
    if (!FindExternalEncoder(&program)) {
        m_error = "The outside MPEG encoder is not set up (setting \"TMpgEnc\").";
        return FALSE;
    }
    const std::string output = outputPath != nullptr ? outputPath : "";
    const std::string server = serverFile != nullptr ? serverFile : "";
    // Both paths are written into the job as values, so both are tested before anything on disk is
    // changed.
    for (const std::string* p : {&server, &output}) {
        if (p->empty() || !FitsInJob(*p)) {
            m_error = *p + ": the path cannot be written into the encoder's job.";
            return FALSE;
        }
    }
    SetJobVariables(server, output, videoOnly);
    const int templateId = m_format == kFormatSvcd ? 233 : m_format == kFormatVcd ? 231 : 232;
    // An older file of this name has to go first, or the size test at the end could take it for
    // new output. From here on the caller may delete the file after a failure; before this point
    // it could still be the user's own.
    RemoveQuietly(output);
    m_outputTaken = true;
    const std::string job = output + ".tbe";
    if (!WriteJobFile(job.c_str(), templateId))
        return FALSE;

    // A cancel also ends what the encoder started; its output goes to ours.
    const pixvane::win::ChildResult run =
        pixvane::win::RunChild({.args = {program, "/batch", "/close", job},
                                .searchPath = false,
                                .captureOutput = false,
                                .shouldStop =
                                    [this] {
                                        // The progress callback went to the server, so that is
                                        // where a cancel shows up. It is copied to m_cancelled,
                                        // which tells the code after the run why the program was
                                        // stopped.
                                        if (IsServingCancelled())
                                            m_cancelled = true;
                                        return m_cancelled;
                                    },
                                .stopGraceMs = 1000});
    if (!run.started) {
        m_error = LoadDecoratedString(10142, 0) + " " + run.lastLines;
        RemoveQuietly(job);
        return FALSE;
    }
    // The job file is of no use once the program has ended, however it ended.
    RemoveQuietly(job);
    // Comes before the status test, since a program that was stopped on purpose would otherwise be
    // reported as having failed.
    if (m_cancelled)
        return FALSE;
    if (run.exitCode != 0) {
        m_error = program +
                  (run.signal == 0 ? " ended with status " + std::to_string(run.exitCode)
                                   : " was ended by signal " + std::to_string(run.signal)) +
                  ".";
        return FALSE;
    }
    // Status 0 alone is not taken as proof of success: there must be a regular file with something
    // in it.
    struct stat st;
    if (::stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        m_error = program + " wrote no output to " + output + ".";
        return FALSE;
    }
    return TRUE;
}

// Builds the job from a template resource, line by line. Each line goes through SubstituteLine,
// and the result is written as a whole, so no half-written job is left under that name.
BOOL CTMpgEngine::WriteJobFile(const char* jobPath, int templateId) {
    std::string text;
    if (!pixvane::res::LoadRawResource("TBE", static_cast<unsigned>(templateId), text)) {
        m_error = LoadDecoratedString(10486, 0);
        return FALSE;
    }
    std::string job;
    bool skip = false;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;  // a last fragment without a line end is not part of the job
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (skip) {
            // Drops the rest of a block whose opening line was overridden, up to and including the
            // line with the closing mark. Without this the old contents would follow the new
            // value.
            skip = line.find('>') == std::string::npos;
            continue;
        }
        skip = SubstituteLine(line) != FALSE;
        job += line;
        // Both kinds of line end in the template come out as CR LF.
        job += "\r\n";
    }
    if (!pixvane::AtomicFile::WriteWhole(jobPath != nullptr ? jobPath : "", job, 0600)) {
        m_error = LoadDecoratedString(10487, 0);
        return FALSE;
    }
    return TRUE;
}

// Changes the line in place, by variable first and by override second. TRUE tells the caller that
// the line opened a block that is now replaced, so the lines up to its end must be skipped.
BOOL CTMpgEngine::SubstituteLine(std::string& line) {
    const std::size_t eq = line.find('=');
    if (line.empty() || eq == std::string::npos)
        return FALSE;
    const std::size_t open = line.find('<');
    // A block that also closes on this line leaves nothing to skip.
    const bool blockOpened = open != std::string::npos && line.find('>', open) == std::string::npos;
    std::string value = Trim(line.substr(eq + 1));
    // The whole value, without its quotes, must be a known name; a name inside a longer text is
    // not replaced. If $$VIDEO_WIDTH stands for 720, the value '$$VIDEO_WIDTH' becomes '720', its
    // quotes kept because only the name between them is exchanged.
    if (value.find("$$") != std::string::npos) {
        if (!value.empty() && value.front() == '\'')
            value.erase(0, 1);
        if (!value.empty() && value.back() == '\'')
            value.pop_back();
        const auto it = m_variables.find(value);
        if (it != m_variables.end()) {
            // The search starts at the equals sign, so the same text in the key is left alone. A
            // line filled from a variable returns here and cannot be overridden.
            line.replace(line.find(value, eq), value.size(), it->second);
            return FALSE;
        }
    }
    const std::string key = Trim(line.substr(0, eq));
    // Lines with a plain value or an unknown variable get here. An override replaces the whole
    // line, so it has to bring any quotes or block marks itself.
    const auto it = m_overrides.find(key);
    if (it != m_overrides.end()) {
        line = key + " = " + it->second;
        return blockOpened ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL CTMpgEngine::ReadJobOverrides(const char* file) {
    // Cleared before the file is opened, so an unreadable file means no overrides rather than
    // those of an earlier encode.
    m_overrides.clear();
    std::ifstream in(file != nullptr ? file : "");
    if (!in.is_open())
        return FALSE;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The file leaves out the prefix that the template's keys carry: a line Size = 5 is stored
        // as JOB.Size with the value 5.
        const std::string key = "JOB." + Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (!value.empty() && value.front() == '{' && value.find('}') == std::string::npos) {
            std::string more;
            while (std::getline(in, more)) {
                if (!more.empty() && more.back() == '\r')
                    more.pop_back();
                const std::size_t close = more.find('}');
                value += ' ';
                value += more.substr(0, close);
                if (close != std::string::npos)
                    break;
            }
        }
        // If a key comes twice, the later line wins.
        m_overrides[key] = value;
    }
    // Reading to the end of the file is the normal way out; only a real read error counts as
    // failure.
    return in.bad() ? FALSE : TRUE;
}
