// Decoding, converting and mixing an album's sound track, against FFmpeg's
// own resampler on the same file in the same run. Prints times real time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "media/audio/AudioCrop.h"
#include "media/audio/AudioDec.h"
#include "media/audio/AudioFade.h"
#include "media/audio/AudioSeq.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Drain(IAudioSrc& src) {
    std::int64_t frames = 0;
    for (;;) {
        int n = 4096;
        if (!src.Read(&n) || n < 1)
            break;
        frames += n;
    }
    return static_cast<double>(frames);
}

}  // namespace

int main() {
    const double trackSeconds = 180.0;
    char tmpl[] = "/tmp/pxvn-audio-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    const std::string mp3 = dir + "/track.mp3";
    std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"sine=frequency=440:"
        "duration=180,aformat=channel_layouts=stereo\" -f lavfi -i "
        "\"anoisesrc=duration=180:amplitude=0.1\" -filter_complex amix=inputs=2 "
        "-ac 2 -ar 44100 -c:a libmp3lame -b:a 192k " +
        mp3;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test file\n");
        return 1;
    }

    // FFmpeg: decode and resample to 48 kHz on one thread.
    auto t0 = std::chrono::steady_clock::now();
    std::string ref =
        "ffmpeg -nostdin -loglevel error -threads 1 -i " + mp3 + " -af aresample=48000 -f null -";
    if (std::system(ref.c_str()) != 0)
        return 1;
    const double ffmpegTime = Seconds(t0);

    // Decoding alone.
    t0 = std::chrono::steady_clock::now();
    {
        CAnyAudioDec dec;
        if (!dec.OpenFile(mp3.c_str()))
            return 1;
        Drain(dec);
    }
    const double decodeTime = Seconds(t0);

    // An album track: the music faded over a crop, with two slide sounds
    // placed on it, converted and mixed at 48 kHz.
    t0 = std::chrono::steady_clock::now();
    double frames = 0;
    {
        CAnyAudioDec music, slide1, slide2;
        music.OpenFile(mp3.c_str());
        slide1.OpenFile(mp3.c_str());
        slide2.OpenFile(mp3.c_str());
        CAudioSeq seq(48000, 2, 16);
        seq.AddSource(&music);
        CAudioCrop crop(48000, 2, 16);
        crop.AddSource(&seq);
        crop.SetRange(0, trackSeconds);
        CAudioFade fade(0.0, 0.0, 48000, 2, 16);
        fade.AddSource(&crop);
        fade.AddPoint(3.0, 1.0);
        fade.AddPoint(trackSeconds - 5.0, 1.0);
        CAudioCrop s1, s2;
        s1.AddSource(&slide1);
        s1.SetRange(10.0, 20.0);
        s2.AddSource(&slide2);
        s2.SetRange(50.0, 30.0);
        CAudioMix mix(48000, 2, 16);
        mix.AddSourceAt(&fade, 0.0);
        mix.AddSourceAt(&s1, 30.0);
        mix.AddSourceAt(&s2, 100.0);
        if (!mix.Open())
            return 1;
        frames = Drain(mix);
        mix.Close();
    }
    const double chainTime = Seconds(t0);

    std::printf("track: %.0f s of 44.1 kHz stereo MP3\n", trackSeconds);
    std::printf("ffmpeg -af aresample=48000 : %7.1f x real time\n", trackSeconds / ffmpegTime);
    std::printf("decode only                 : %7.1f x real time\n", trackSeconds / decodeTime);
    std::printf("album chain to 48 kHz       : %7.1f x real time (%.0f frames)\n",
                trackSeconds / chainTime, frames);
    std::printf("chain / ffmpeg speed        : %7.2f\n", ffmpegTime / chainTime);
    std::filesystem::remove_all(dir);
    return 0;
}
