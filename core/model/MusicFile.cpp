/*
 * Holds a sound track's settings and plays the chosen part of its file through a source embedded
 * in the track. The source reads path, range, fades and normalising straight from its owner, and
 * the track in turn takes its duration from the file format the source keeps after closing.
 * SetFile therefore opens and closes the source once to learn that format. Inside the source
 * positions count from the start of the file, while callers see them from the start of the chosen
 * part. Read takes decoded frames and applies gain first, then fades.
 */
#include "core/model/MusicFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/model/MediaPath.h"
#include "core/model/ModelUtil.h"
#include "core/model/MusicNorm.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "media/audio/AudioDec.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"
#include "util/MD5.h"

IMPLEMENT_SERIAL(CMusicFile, CObject, 0)

namespace {

// Copied through memcpy because the byte buffer need not be aligned for 16-bit access.
std::int16_t GetS16(const std::uint8_t* p) {
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void PutS16(std::uint8_t* p, std::int16_t v) {
    std::memcpy(p, &v, 2);
}

// Scaled samples saturate instead of wrapping.
std::int16_t Scale16(std::int16_t s, double gain) {
    double v = std::trunc(s * gain);
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

std::uint8_t Scale8(std::uint8_t s, double gain) {
    // 8-bit samples are unsigned around 128, so the distance from the middle is scaled: 228 at
    // gain 0.5 becomes 50 + 128 = 178.
    double v = std::trunc((s - 128) * gain) + 128;
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Seconds times a rate, truncated to frames. Times come from stored bodies,
// so values beyond the 64-bit range saturate instead of being undefined.
std::int64_t TruncFrames(double frames) {
    // NaN would fail both range tests below and reach the cast, whose result is then undefined.
    if (std::isnan(frames))
        return 0;
    // Slightly below 2^63, about 9.223e18, so whatever passes both tests fits the cast.
    if (frames >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (frames <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(frames);
}

// A frame is audible when its first or second channel is above the level.
bool IsAudible(const std::uint8_t* frame, int channels, int bits, double threshold) {
    // A mono frame has no second channel, so its first is tested twice rather than reading into
    // the next frame.
    int second = channels >= 2 ? 1 : 0;
    if (bits == 16) {
        double a = std::abs(GetS16(frame)) / 32767.0;
        double b = std::abs(GetS16(frame + 2 * second)) / 32767.0;
        return a > threshold || b > threshold;
    }
    if (bits == 8) {
        double a = std::abs(frame[0] - 128) / 127.0;
        double b = std::abs(frame[second] - 128) / 127.0;
        return a > threshold || b > threshold;
    }
    return false;
}

// Reads up to want frames into out, over as many reads as the source needs.
std::int64_t ReadFrames(IAudioSrc& src, std::int64_t want, std::vector<std::uint8_t>& out) {
    int align = src.GetBlockAlign();
    out.clear();
    std::int64_t got = 0;
    while (got < want && align > 0) {
        // Read takes an int count, so large requests are split; it also changes n to the number of
        // frames delivered.
        int n = static_cast<int>(std::min<std::int64_t>(want - got, 1 << 20));
        std::uint8_t* p = src.Read(&n);
        if (p == nullptr || n <= 0)
            break;
        out.insert(out.end(), p, p + static_cast<std::size_t>(n) * align);
        got += n;
    }
    return got;
}

}  // namespace

// ---- CMusicFile::XAudioSrc

CMusicFile::XAudioSrc::~XAudioSrc() {
    Close();
}

BOOL CMusicFile::XAudioSrc::Open() {
    Close();
    const CMusicFile& track = *m_owner;
    if (track.m_strPath.empty()) {
        // Silence has a window too, so that seeks from its end land there.
        m_windowLength = std::max<std::int64_t>(GetLength(), 0);
        return TRUE;
    }
    auto decoder = std::make_unique<CAnyAudioDec>();
    if (!decoder->OpenFile(track.m_strPath.c_str())) {
        m_openError = decoder->GetLastError();
        Close();
        return FALSE;
    }
    int rate = decoder->GetSampleRate();
    int channels = decoder->GetChannels();
    if (rate <= 0 || channels <= 0) {
        m_openError = track.m_strPath + ": no sound format";
        Close();
        return FALSE;
    }
    // The format fields change only from here on, once the decoder has opened and reported a
    // usable format. A failed open leaves the previous ones standing.
    m_openError.clear();
    m_decoder = std::move(decoder);
    m_fileRate = rate;
    m_fileChannels = channels;
    m_fileBits = m_decoder->GetBitsPerSample();
    m_fileLength = m_decoder->GetLength();
    m_windowLength = m_fileLength;

    // For a 10 s file at 44100 Hz with start 2 and length 3, the offset is 88200 and the window
    // 132300 frames. With length -1 the window is the rest, 441000 - 88200 = 352800. A start
    // outside the file counts as 0.
    double duration = static_cast<double>(m_fileLength) / m_fileRate;
    double s = track.m_start;
    double l = track.m_length;
    if (s > 0 && s < duration)
        m_startOffset = m_position = static_cast<std::int64_t>(m_fileRate * s);
    if (l > 0 && l < duration)
        m_windowLength = static_cast<std::int64_t>(l * m_fileRate);
    else if (!(l > 0))
        m_windowLength = m_fileLength - m_startOffset;
    // Setting the offset has not moved the decoder, which still stands at the start of the file.
    if (m_startOffset > 0)
        Seek(0, 0);
    return TRUE;
}

// The format fields and the error text are left alone, since the track goes on using them after
// closing.
void CMusicFile::XAudioSrc::Close() {
    m_decoder.reset();
    m_silence.clear();
    m_silence.shrink_to_fit();
    m_position = 0;
    m_startOffset = 0;
    m_windowLength = 0;
}

int CMusicFile::XAudioSrc::GetSampleRate() {
    return m_owner->m_strPath.empty() ? m_rate : m_fileRate;
}

int CMusicFile::XAudioSrc::GetChannels() {
    return m_owner->m_strPath.empty() ? m_channels : m_fileChannels;
}

int CMusicFile::XAudioSrc::GetBitsPerSample() {
    return m_owner->m_strPath.empty() ? m_bits : m_fileBits;
}

std::int64_t CMusicFile::XAudioSrc::GetLength() {
    const CMusicFile& track = *m_owner;
    if (track.m_strPath.empty())
        return TruncFrames(m_rate * track.m_length + 0.5);
    // A length of -1 gives a negative frame count here and so selects the rest of the file below.
    std::int64_t r = TruncFrames(m_fileRate * track.m_length);
    if (r <= 0) {
        // A closed source is measured before it opens (a mix places it by
        // its length): its start offset is the one Open will set.
        std::int64_t offset = m_startOffset;
        if (!m_decoder && m_fileRate > 0) {
            const double duration = static_cast<double>(m_fileLength) / m_fileRate;
            if (track.m_start > 0 && track.m_start < duration)
                offset = static_cast<std::int64_t>(m_fileRate * track.m_start);
        }
        return m_fileLength - offset;
    }
    return std::min(r, m_fileLength);
}

// Origin 0 counts from the start of the part, 1 from its last frame and 2 from the current
// position. Note that 1 and 2 are the other way round from the C library's SEEK_CUR and SEEK_END.
std::int64_t CMusicFile::XAudioSrc::Seek(std::int64_t pos, int origin) {
    std::int64_t target = pos;
    if (origin == 2)
        target = pos + (m_position - m_startOffset);
    else if (origin == 1)
        target = pos + m_windowLength - 1;
    if (target < 0)
        target = 0;
    // The furthest reachable place is the last frame, not the one after it: in a window of 1000
    // frames a seek to 5000 lands on 999.
    if (m_windowLength > 0 && target >= m_windowLength)
        target = m_windowLength - 1;
    m_position = target + m_startOffset;
    if (m_owner->m_strPath.empty())
        return target;
    if (!m_decoder)
        return -1;
    std::int64_t reached = m_decoder->Seek(m_position, 0);
    if (reached < 0)
        return -1;
    return reached - m_startOffset;
}

std::uint8_t* CMusicFile::XAudioSrc::Read(int* count) {
    const CMusicFile& track = *m_owner;
    // Frames left in the part. With offset 88200, length 132300 and position 200000 it is 220500 -
    // 200000 = 20500.
    std::int64_t left = GetLength() + m_startOffset - m_position;
    if (*count > left)
        *count = static_cast<int>(std::max<std::int64_t>(left, 0));
    if (*count <= 0) {
        *count = 0;
        return nullptr;
    }
    if (!track.m_strPath.empty()) {
        if (!m_decoder) {
            *count = 0;
            return nullptr;
        }
        std::uint8_t* data = m_decoder->Read(count);
        if (data == nullptr || *count <= 0) {
            *count = 0;
            return nullptr;
        }
        if (track.m_bNormalize) {
            double gain = CMusicNorm::GetInstance().GetGain(track, TRUE, nullptr);
            // A gain that is zero, negative or not finite leaves the samples as decoded.
            if (gain > 0 && std::isfinite(gain))
                ApplyGain(data, *count, gain);
        }
        // Fades need the file position of the block's first frame, so this must come before
        // m_position moves on.
        ApplyFades(data, *count, m_position);
        m_position += *count;
        return data;
    }
    int align = GetBlockAlign();
    if (align <= 0) {
        *count = 0;
        return nullptr;
    }
    std::size_t bytes = static_cast<std::size_t>(*count) * align;
    if (m_silence.size() < bytes)
        m_silence.resize(bytes);
    // Filled again on each call, because the caller gets a writable pointer and may have changed
    // the buffer. Silence in 8-bit sound is 128.
    std::memset(m_silence.data(), m_bits == 8 ? 128 : 0, bytes);
    m_position += *count;
    return m_silence.data();
}

void CMusicFile::XAudioSrc::ApplyGain(std::uint8_t* data, int frames, double gain) const {
    std::size_t samples = static_cast<std::size_t>(frames) * m_fileChannels;
    if (m_fileBits == 16) {
        for (std::size_t k = 0; k < samples; ++k)
            PutS16(data + 2 * k, Scale16(GetS16(data + 2 * k), gain));
    } else if (m_fileBits == 8) {
        for (std::size_t k = 0; k < samples; ++k)
            data[k] = Scale8(data[k], gain);
    }
}

void CMusicFile::XAudioSrc::ApplyFades(std::uint8_t* data, int frames, std::int64_t first) {
    if (m_fileBits != 16 && m_fileBits != 8)
        return;
    const CMusicFile& track = *m_owner;
    const std::int64_t n = GetLength();
    const std::int64_t o = m_startOffset;
    const std::int64_t end = first + frames;
    const int align = m_fileBits / 8 * m_fileChannels;

    // Takes a frame's position in the file and finds it inside this block.
    auto scale = [&](std::int64_t i, double gain) {
        std::uint8_t* frame = data + (i - first) * align;
        for (int c = 0; c < m_fileChannels; ++c) {
            if (m_fileBits == 16)
                PutS16(frame + 2 * c, Scale16(GetS16(frame + 2 * c), gain));
            else
                frame[c] = Scale8(frame[c], gain);
        }
    };

    // Each fade is limited to half the part so that the two cannot overlap. With 1000 frames and a
    // fade-in of 800, it lasts 500: the first frame gets gain 0, the 250th after it 0.5.
    std::int64_t in = TruncFrames(m_fileRate * track.m_fadeIn + 0.5);
    in = std::min(in, n / 2);
    if (in > 0) {
        for (std::int64_t i = std::max(first, o); i < std::min(end, o + in); ++i)
            scale(i, static_cast<double>(i - o) / in);
    }
    std::int64_t out = TruncFrames(m_fileRate * track.m_fadeOut + 0.5);
    out = std::min(out, n / 2);
    if (out > 0) {
        // Covers just the overlap of the fade with this block, so the result does not depend on
        // block sizes. The gain falls from 1 to 1/out on the last frame.
        for (std::int64_t i = std::max(first, o + n - out); i < std::min(end, o + n); ++i)
            scale(i, static_cast<double>(o + n - i) / out);
    }
}

// ---- CMusicFile

CMusicFile::CMusicFile(const char* path) {
    if (path != nullptr)
        SetFile(path, TRUE);
}

// The decoder and position stay behind, so the copy starts closed. The file format is taken over,
// which gives the copy its duration without opening the file.
void CMusicFile::Copy(const CMusicFile& other) {
    m_source.Close();
    m_strPath = other.m_strPath;
    m_start = other.m_start;
    m_length = other.m_length;
    m_fadeIn = other.m_fadeIn;
    m_fadeOut = other.m_fadeOut;
    m_bNormalize = other.m_bNormalize;
    m_bValid = other.m_bValid;
    m_source.m_fileRate = other.m_source.m_fileRate;
    m_source.m_fileChannels = other.m_source.m_fileChannels;
    m_source.m_fileBits = other.m_source.m_fileBits;
    m_source.m_fileLength = other.m_source.m_fileLength;
}

void CMusicFile::SetFile(const std::string& path, BOOL reset) {
    m_source.Close();
    m_strError.clear();
    if (reset) {
        m_bNormalize = FALSE;
        m_fadeIn = m_fadeOut = 0;
        m_start = 0;
        m_length = -1;
    }
    m_strPath = path;
    if (path.empty()) {
        m_bValid = TRUE;
        // A track without a file has no duration to fall back on, so it gets a length of one
        // minute even when reset is FALSE.
        m_length = 60.0;
        return;
    }
    m_bValid = m_source.Open();
    m_source.Close();
    if (!m_bValid) {
        // The resource text, and which file failed and why.
        m_strError = LoadDecoratedString(10111, 0);
        if (!m_source.GetOpenError().empty())
            m_strError += "\n" + m_source.GetOpenError();
    }
}

std::string CMusicFile::GetFileName() const {
    std::string name;
    ::GetFileName(m_strPath, name);
    return name;
}

double CMusicFile::GetDuration() const {
    if (m_strPath.empty() || m_source.m_fileRate <= 0)
        return 0;
    return static_cast<double>(m_source.m_fileLength) / m_source.m_fileRate;
}

double CMusicFile::GetLength() const {
    // A negative length stands for "to the end of the file"; the small tolerance lets a rounded
    // zero still count as a real length.
    if (m_length >= -0.000001)
        return m_length;
    return GetDuration() - m_start;
}

BOOL CMusicFile::SetRange(double start, double length) {
    double duration = GetDuration();
    // With duration 10, start 4 and length 8, the length becomes 6. A length of -1 normally passes
    // unchanged and keeps its meaning.
    if (!(duration > start + length))
        length = duration - start;
    m_start = start;
    m_length = length;
    return TRUE;
}

BOOL CMusicFile::IsTrimmed() const {
    return std::abs(GetDuration() - GetLength()) >= 0.000001;
}

BOOL CMusicFile::TrimSilence() {
    const double oldStart = m_start;
    const double oldLength = m_length;
    // The source reads these two settings, so they are cleared to make it cover the whole file
    // while searching. The early exits put them back.
    m_start = 0;
    m_length = -1;
    auto restore = [&] {
        m_start = oldStart;
        m_length = oldLength;
    };
    if (!m_source.Open()) {
        restore();
        return FALSE;
    }
    const std::int64_t n = m_source.GetLength();
    const int rate = m_source.GetSampleRate();
    const int channels = m_source.GetChannels();
    const int bits = m_source.GetBitsPerSample();
    const int align = m_source.GetBlockAlign();
    // Three seconds of frames at a time.
    const std::int64_t block = 3 * static_cast<std::int64_t>(rate);
    const double threshold = GetSettingFloat("AudioTrim", 0.05f);
    std::vector<std::uint8_t> buf;

    // Forward: the first audible frame.
    std::int64_t first = 0;
    for (std::int64_t before = 0;;) {
        int got = static_cast<int>(block);
        const std::uint8_t* p = m_source.Read(&got);
        if (p == nullptr || got <= 0)
            break;
        int k = 0;
        while (k < got &&
               !IsAudible(p + static_cast<std::size_t>(k) * align, channels, bits, threshold))
            ++k;
        if (k < got) {
            first = before + k;
            break;
        }
        before += got;
    }

    // Backward: the last audible frame, block by block from the end.
    bool found = false;
    std::int64_t last = n - 1;
    // Walks back from the end but reads each block forwards, keeping the last audible frame in it.
    // For 10 s of sound the first block covers seconds 7 to 10.
    for (std::int64_t e = n; e > 0 && !found;) {
        std::int64_t blockStart = std::max<std::int64_t>(e - block, 0);
        if (m_source.Seek(blockStart, 0) < 0)
            break;
        std::int64_t got = ReadFrames(m_source, e - blockStart, buf);
        if (got <= 0)
            break;
        for (std::int64_t k = got - 1; k >= 0; --k) {
            if (IsAudible(buf.data() + k * align, channels, bits, threshold)) {
                last = blockStart + k;
                found = true;
                break;
            }
        }
        e -= got;
    }
    m_source.Close();

    // A file with no audible frame also ends here, since first and last then keep their initial
    // values.
    if (first == 0 && last >= n - 1) {
        restore();
        return FALSE;
    }
    // At 44100 Hz, first 22050 and last 418950 give start 0.5 and length 9.5 - 0.5 = 9.
    m_start = static_cast<double>(first) / rate;
    if (found && static_cast<double>(last) / rate >= -0.000001)
        m_length = static_cast<double>(last) / rate - static_cast<double>(first) / rate;
    else
        m_length = -1;
    return TRUE;
}

void CMusicFile::RelinkPath(const std::map<std::string, std::string>& map) {
    auto it = map.find(m_strPath);
    if (m_strPath.empty() || it == map.end())
        return;  // an empty path is no sound: nothing to relink
    // Without reset the range and fades survive the change of file; SetRange then shortens the
    // length to fit the new duration.
    SetFile(it->second, FALSE);
    SetRange(m_start, m_length);
}

// The digest depends on these values and their order, so changing either gives existing tracks a
// different digest.
void CMusicFile::AddToDigest(MD5& md5) const {
    md5.update(m_strPath);
    md5.update(m_start);
    md5.update(m_length);
    md5.update(m_fadeIn);
    md5.update(m_fadeOut);
}

double CMusicFile::AnalyzeLoudness(IProgress* progress) {
    return CMusicNorm::GetInstance().GetGain(*this, FALSE, progress);
}

BOOL CMusicFile::HasLoudnessGain() const {
    return CMusicNorm::GetInstance().GetGain(*this, TRUE, nullptr) > 0;
}

void CMusicFile::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        WriteMediaPath(ar, m_strPath);
        ar << m_start << m_length << m_fadeIn << m_fadeOut;
        return;
    }
    double v = pixvane::model::CheckBodyVersion(ar, "music track");
    std::string path;
    ReadMediaPath(ar, path);
    // Must come before the stored range and fades are read, because the reset overwrites them.
    // Older bodies keep what it sets: the whole file before version 15, no fades before version
    // 18.
    SetFile(path, TRUE);
    if (v >= 15) {
        ar >> m_start >> m_length;
        // Before version 19 a length of zero also meant the rest of the file; GetLength would take
        // it literally.
        if (v < 19 && m_length < 0.000001)
            m_length = -1;
    }
    if (v >= 18)
        ar >> m_fadeIn >> m_fadeOut;
}
