/*
 * Decoders that wrap an AudioFileReader each and hand out its blocks by frame position, and a
 * chooser that forwards to one of three of them by file extension. A file must be opened before
 * length and format mean anything; closing resets them but keeps the file name, so that Open can
 * be called again. The decoders differ in when they move the reader: one waits until the next
 * Read, the other two do it in Seek. The movie decoder alone has the reader convert, and counts
 * its frames at the requested rate.
 */
#include "media/audio/AudioDec.h"

#include <algorithm>
#include <cctype>

#include "platform/media/QuickTimeSession.h"
#include "platform/media/AudioFileReader.h"
#include "util/FileUtil.h"

using pixvane::media::AudioFileReader;

namespace {

constexpr long kExtractionVersion = 0x07048000;

}  // namespace

// ---- CAudioDec

CAudioDec::CAudioDec() = default;
CAudioDec::~CAudioDec() = default;

// A null name becomes an empty one, which the Open of each decoder below refuses with "no file
// name".
BOOL CAudioDec::OpenFile(const char* name) {
    m_fileName = name ? name : "";
    return Open();
}

std::int64_t CAudioDec::SeekTarget(std::int64_t pos, int origin, std::int64_t position,
                                   std::int64_t length) const {
    std::int64_t target = pos;
    if (origin == 2)
        target = position + pos;
    else if (origin == 1)
        target = pos + length - 1;
    // The upper bound comes first, so that an empty file ends at 0: its target becomes -1 here and
    // is lifted by the next test. With 1000 frames, origin 1 and pos -10 give 989.
    if (target >= length)
        target = length - 1;
    if (target < 0)
        target = 0;
    return target;
}

// ---- CMclAudioDec

CMclAudioDec::CMclAudioDec() : m_reader(std::make_unique<AudioFileReader>()) {}
CMclAudioDec::~CMclAudioDec() {
    Close();
}

BOOL CMclAudioDec::Open() {
    m_position = 0;
    if (m_fileName.empty()) {
        m_error = "no file name";
        return FALSE;
    }
    if (m_reader->IsOpen()) {
        // The open handle is reused for its own file: back to the start. A
        // new name must not go on reading the old file.
        if (m_openName == m_fileName)
            return m_reader->Seek(0) ? TRUE : FALSE;
        Close();
    }
    if (!m_reader->Open(m_fileName)) {
        m_error = m_reader->LastError();
        m_fileRate = m_fileChannels = m_fileBits = 0;
        m_length = 0;
        return FALSE;
    }
    m_error.clear();
    // Set only after a successful open, and cleared by Close, so that the reuse test above
    // compares with the file really held.
    m_openName = m_fileName;
    m_fileRate = m_reader->FileRate();
    m_fileChannels = m_reader->Channels();
    m_fileBits = m_reader->FileBits();
    m_length = m_reader->FileLength();
    return TRUE;
}

void CMclAudioDec::Close() {
    m_reader->Close();
    m_openName.clear();
    m_fileRate = m_fileChannels = m_fileBits = 0;
    m_length = 0;
    m_position = 0;
}

void CMclAudioDec::SetFormat(int rate, int channels, int bits) {
    // Stored only: the reader always delivers the file's own format.
    IAudioSrc::SetFormat(rate, channels, bits);
}

// Moves no more than the number. Read compares it with the reader's position and seeks there when
// needed, so several seeks in a row cost one reader seek.
std::int64_t CMclAudioDec::Seek(std::int64_t pos, int origin) {
    m_position = SeekTarget(pos, origin, m_position, m_length);
    return m_position;
}

std::uint8_t* CMclAudioDec::Read(int* count) {
    // Limited to what is left of the file: at frame 900 of 1000, a request for 500 becomes 100,
    // and at 1000 nothing is read.
    std::int64_t n = std::min<std::int64_t>(*count, m_length - m_position);
    if (n <= 0 || !m_reader->IsOpen()) {
        *count = 0;
        return nullptr;
    }
    if (m_reader->Position() != m_position && !m_reader->Seek(m_position))
        return nullptr;
    int got = static_cast<int>(n);
    const std::uint8_t* data = m_reader->Read(got);
    *count = got;
    if (!data)
        return nullptr;
    m_position += got;
    // The const goes because the interface hands out writable blocks: CAudioFade scales the
    // samples in place.
    return const_cast<std::uint8_t*>(data);
}

// ---- CMcAudioDec

CMcAudioDec::CMcAudioDec() : m_reader(std::make_unique<AudioFileReader>()) {}
CMcAudioDec::~CMcAudioDec() {
    Close();
}

BOOL CMcAudioDec::Open() {
    // Also clears m_fallback, so that a flag from an earlier file cannot send the next one to
    // another reader.
    Close();
    if (m_fileName.empty()) {
        m_error = "no file name";
        return FALSE;
    }
    if (!m_reader->Open(m_fileName, true)) {
        m_error = m_reader->LastError();
        // Must be read before the next Close. CAnyAudioDec does so right after the failed open.
        m_fallback = m_reader->HadOtherStreams() ? TRUE : FALSE;
        return FALSE;
    }
    m_error.clear();
    m_fileRate = m_reader->FileRate();
    m_fileChannels = m_reader->Channels();
    m_fileBits = m_reader->FileBits();
    m_length = m_reader->FileLength();
    return TRUE;
}

void CMcAudioDec::Close() {
    m_reader->Close();
    m_fileRate = m_fileChannels = m_fileBits = 0;
    m_length = 0;
    m_position = 0;
    m_fallback = FALSE;
}

std::int64_t CMcAudioDec::Seek(std::int64_t pos, int origin) {
    std::int64_t target = SeekTarget(pos, origin, m_position, m_length);
    // The reader moves first, and m_position follows only on success, so a failed seek leaves the
    // old position standing.
    if (!m_reader->Seek(target))
        return -1;
    m_position = target;
    return m_position;
}

std::uint8_t* CMcAudioDec::Read(int* count) {
    if (*count < 1 || !m_reader->IsOpen()) {
        *count = 0;
        return nullptr;
    }
    // Reads on from where the reader stands, which Seek has already set; the request is not
    // limited by m_length here.
    const std::uint8_t* data = m_reader->Read(*count);
    m_position += *count;
    return const_cast<std::uint8_t*>(data);
}

// ---- CQtAudioDec

CQtAudioDec::CQtAudioDec() : m_reader(std::make_unique<AudioFileReader>()) {
    // Decides only which channel count GetChannels reports: the track's or the requested one.
    m_useExtraction = GetQuickTimeSession().version >= kExtractionVersion ? TRUE : FALSE;
}

CQtAudioDec::~CQtAudioDec() {
    Close();
}

BOOL CQtAudioDec::Open() {
    Close();
    if (m_fileName.empty()) {
        m_error = "no file name";
        return FALSE;
    }
    if (!m_reader->Open(m_fileName)) {
        m_error = m_reader->LastError();
        return FALSE;
    }
    m_trackChannels = m_reader->Channels();
    // Kept in seconds, at the file's own rate, because the output rate can change later. 96000
    // frames at 48000 are 2.0 s, which GetLength turns into 88200 at 44100.
    m_duration = static_cast<double>(m_reader->FileLength()) / m_reader->FileRate();
    if (!m_reader->SetOutputFormat(m_rate, m_bits)) {
        m_error = m_fileName + ": unsupported output format";
        // The reader is already open at this point and must not stay so after a failure. Close
        // leaves m_error alone.
        Close();
        return FALSE;
    }
    m_error.clear();
    return TRUE;
}

void CQtAudioDec::Close() {
    m_reader->Close();
    m_duration = 0.0;
    m_trackChannels = 0;
    m_position = 0;
}

void CQtAudioDec::SetFormat(int rate, int channels, int bits) {
    IAudioSrc::SetFormat(rate, channels, bits);
    // Before Open the format is only stored, and Open applies it. On an open file the position
    // restarts, as it counts frames at the output rate and an old number would name another
    // moment.
    if (m_reader->IsOpen() && m_reader->SetOutputFormat(rate, bits))
        m_position = 0;
}

int CQtAudioDec::GetChannels() {
    return m_useExtraction ? m_trackChannels : m_channels;
}

std::int64_t CQtAudioDec::GetLength() {
    // Cut, not rounded: 1001 frames at 48000 make 919.67 at 44100, reported as 919.
    return static_cast<std::int64_t>(m_rate * m_duration);
}

std::int64_t CQtAudioDec::Seek(std::int64_t pos, int origin) {
    std::int64_t target = SeekTarget(pos, origin, m_position, GetLength());
    m_position = target;
    m_reader->Seek(target);
    return m_position;
}

std::uint8_t* CQtAudioDec::Read(int* count) {
    // The length is the duration at the requested rate, truncated: the
    // resampler may make one frame more.
    const std::int64_t left = GetLength() - m_position;
    if (*count < 1 || !m_reader->IsOpen() || left < 1) {
        *count = 0;
        return nullptr;
    }
    *count = static_cast<int>(std::min<std::int64_t>(*count, left));
    const std::uint8_t* data = m_reader->Read(*count);
    m_position += *count;
    return const_cast<std::uint8_t*>(data);
}

// ---- CAnyAudioDec

CAnyAudioDec::CAnyAudioDec() : m_chosen(&m_mcl) {}
CAnyAudioDec::~CAnyAudioDec() = default;

BOOL CAnyAudioDec::OpenFile(const char* name) {
    m_fileName = name ? name : "";
    const bool q = IsExtensionInList(m_fileName, "mov;mp4;m4v;3gp");
    const bool m =
        IsExtensionInList(m_fileName, "mpg;mpeg") || IsExtensionInList(m_fileName, "mpa;mp2;m2a");
    CAudioDec* previous = m_chosen;
    m_chosen = q ? static_cast<CAudioDec*>(&m_qt)
                 : (m ? static_cast<CAudioDec*>(&m_mc) : static_cast<CAudioDec*>(&m_mcl));
    // Only the chosen reader is ever open.
    if (previous != m_chosen)
        previous->Close();
    BOOL ok = m_chosen->OpenFile(m_fileName.c_str());
    // The MPEG reader found streams but none it takes. m_chosen moves along, so that later calls
    // reach the reader that holds the file.
    if (!ok && m_chosen == &m_mc && m_mc.GetFallback()) {
        m_chosen = &m_mcl;
        ok = m_mcl.OpenFile(m_fileName.c_str());
    }
    // GetLastError is not virtual and reads this object's own m_error, so the chosen reader's text
    // is copied here.
    m_error = m_chosen->GetLastError();
    return ok;
}
