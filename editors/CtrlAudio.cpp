/*
 * Reduces a sound to peak records and shows them as a two-lane waveform with a selection, a caret
 * and a play cursor. Load leaves the records in a file beside the sound or in memory; BuildPoints
 * turns those near the view into extremes per column; Draw paints them into a picture that OnPaint
 * keeps and lays the marks over. Zooming and scrolling discard that picture through
 * PictureChanged. The mouse and timer handlers move two frame positions, m_anchorEnd and
 * m_caretEnd, whose order is free, so readers sort them first.
 */
#include "editors/CtrlAudio.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "media/audio/AudioDec.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Pen.h"
#include "platform/gdi/TextLayout.h"
#include "platform/mfc/File.h"
#include "platform/ui/Cursor.h"
#include "platform/win/AtomicFile.h"
#include "services/IProgress.h"
#include "util/FileUtil.h"

namespace {

// A record is two 16-bit samples, one per lane, standing for 128 frames.
constexpr int kRecordBytes = 4;
constexpr int kFramesPerRecord = 128;
// At 4 bytes a record this is 32000 records per read.
constexpr int kReadBlockBytes = 128000;
// Columns built beyond each side of the view, so that scrolling by lines
// and pages rarely reads the peaks again.
constexpr int kPointMargin = 1024;

// 8-bit samples to 16 bits: (u - 128) / 127 x 32767, toward zero, limited.
struct EightBitTable {
    std::int16_t value[256];
    EightBitTable() {
        for (int u = 0; u < 256; ++u) {
            const double v = (u - 128) / 127.0 * 32767.0;
            // The lowest input goes past the range: 0 gives -33025 and is limited to -32768, while
            // 128 gives 0 and 255 gives 32767. Without the limit the cast to 16 bits would wrap to
            // a positive sample.
            const long t = static_cast<long>(v);
            value[u] = static_cast<std::int16_t>(std::clamp<long>(t, -32768, 32767));
        }
    }
};
const EightBitTable kEightBit;

// Last-write time in nanoseconds; false when the path is no regular file.
bool WriteTime(const std::string& path, std::int64_t* ns, std::int64_t* size = nullptr) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (size)
        *size = st.st_size;
    return true;
}

// The peak file is written under a temporary name beside the sound and
// renamed when the reduction is complete, so that a cancelled or failed
// build never leaves a file that a later load would take as finished.
class AtomicPeakFile : public CFile {
public:
    bool Start(const std::string& path) {
        m_strFileName = path;
        return m_out.Open(path, 0666);
    }
    void Write(const void* buffer, UINT count) override {
        if (!m_out.Write(buffer, count)) {
            // The failure is thrown as a file exception, which CPeak::Flush catches like one from
            // an ordinary CFile.
            const int error = m_out.Error();
            throw CFileException(CFileException::OsErrorToCause(error), error, m_strFileName,
                                 std::strerror(error));
        }
        m_size += count;
    }
    // Data is only appended, so length and position are the same count.
    ULONGLONG GetLength() const override { return m_size; }
    ULONGLONG GetPosition() const override { return m_size; }
    bool Commit() { return m_out.Commit(); }
    void Abandon() { m_out.Abandon(); }
    int Error() const { return m_out.Error(); }
    bool IsOpen() const override { return m_out.IsOpen(); }

private:
    pixvane::AtomicFile m_out;
    ULONGLONG m_size = 0;
};

void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

}  // namespace

// Fractions are cut, not rounded. 75.5 gives m 1, s 15, cs 50 and "1:15.50"; 3661.25 gives m 61, h
// 1, s 1, cs 25 and "1:01:01.25".
std::string CCtrlAudio::CWave::TimeLabel(double t) {
    const int m = static_cast<int>(t / 60);
    const int h = m / 60;
    const int s = static_cast<int>(t - 60.0 * m);
    const int cs = static_cast<int>((t - 60.0 * m - s) * 100);
    char text[48];
    if (h > 0)
        std::snprintf(text, sizeof text, "%d:%02d:%02d.%02d", h, m - 60 * h, s, cs);
    else
        std::snprintf(text, sizeof text, "%d:%02d.%02d", m, s, cs);
    return text;
}

// ---- CPeak

CPeak::CPeak(CFile* out) : m_file(out) {}

// The buffer is the object's own; the file passed to the constructor stays with the caller.
CPeak::~CPeak() {
    delete[] m_buffer;
}

// Has to succeed before Add, which writes into the buffer without testing it. A second call keeps
// the buffer and starts the counts afresh.
BOOL CPeak::Allocate() {
    if (!m_buffer)
        m_buffer = new (std::nothrow) std::int16_t[kBufferBytes / 2];
    m_firstPos = 0;
    m_secondPos = 1;
    m_values = 0;
    m_frames = 0;
    return m_buffer != nullptr;
}

// Counts one frame and stores a record when a group is full. The record holds the samples of the
// group's last frame, not their maximum.
BOOL CPeak::Add(std::int16_t first, std::int16_t second) {
    m_lastFirst = first;
    m_lastSecond = second;
    if (++m_frames < m_framesPerRecord)
        return TRUE;
    m_buffer[m_firstPos] = m_lastFirst;
    m_buffer[m_secondPos] = m_lastSecond;
    m_firstPos += 2;
    m_secondPos += 2;
    m_values += 2;
    m_frames = 0;
    // m_values counts 16-bit values, so this is the moment the buffer is full. Flush resets that
    // count but not the two write positions, which therefore go back to the start here; otherwise
    // the next record would land past the end.
    if (m_values >= kBufferBytes / 2) {
        if (!Flush())
            return FALSE;
        m_firstPos = 0;
        m_secondPos = 1;
        m_values = 0;
    }
    return TRUE;
}

// Writes the records still in the buffer. Frames of an unfinished group are not among them: 300
// frames make two records and the last 44 leave no trace.
BOOL CPeak::Flush() {
    if (m_values == 0)
        return TRUE;
    try {
        // Records are little-endian pairs, as this machine keeps them.
        m_file->Write(m_buffer, static_cast<UINT>(m_values * 2));
    } catch (const CException&) {
        return FALSE;
    }
    m_values = 0;
    return TRUE;
}

// Reads the source to its end and appends its records to out. After a cancel or a failure out may
// already hold some records, so the caller has to discard it. The source is neither rewound nor
// closed here.
PeakResult WritePeakFile(IAudioSrc* source, CFile* out, IProgress* progress, std::string* error) {
    auto fail = [&](const std::string& cause) {
        if (error)
            *error = cause;
        return PeakResult::failed;
    };
    const std::int64_t length = source->GetLength();
    const int rate = source->GetSampleRate();
    const int channels = source->GetChannels();
    const int bits = source->GetBitsPerSample();
    const int bytes = bits / 8;
    CPeak peak(out);
    if (!peak.Allocate())
        return fail("out of memory");
    if (progress)
        progress->SetProgress(0);
    if ((bits != 8 && bits != 16) || channels < 1 || rate < 1)
        return fail("unsupported sample format");
    const int align = bytes * channels;
    // In mono both values of a record come from the same sample, so the two lanes show the same
    // wave. In 16-bit stereo align is 4 and the second sample lies 2 bytes on.
    const int second = channels > 1 ? bytes : 0;
    std::int64_t done = 0;
    for (;;) {
        // One second of frames is asked for, and Read puts the number delivered in its place. No
        // data or no frames ends the loop as a normal end, and the records gathered so far are
        // kept.
        int count = rate;
        const std::uint8_t* data = source->Read(&count);
        if (!data || count < 1)
            break;
        done += count;
        // With a length of 0 there is no percentage to report, and so no chance to cancel either.
        if (progress && length > 0 && !progress->SetProgress(static_cast<int>(100 * done / length)))
            return PeakResult::cancelled;
        // Only the last frame of each group of 128 is stored: the frames
        // before it are counted, not read.
        for (int i = 0; i < count;) {
            const int missing = peak.Missing();
            // A group may straddle two blocks. With 300 frames from a fresh start, frames 127 and
            // 255 are stored and 44 are carried over, so the next block supplies its 84th frame.
            if (count - i < missing) {
                peak.Skip(count - i);
                break;
            }
            i += missing - 1;
            peak.Skip(missing - 1);
            const std::uint8_t* f = data + static_cast<std::ptrdiff_t>(i) * align;
            std::int16_t a, b;
            if (bits == 16) {
                // Copied bytewise, because the decoder's buffer need not be aligned for 16-bit
                // access.
                std::memcpy(&a, f, 2);
                std::memcpy(&b, f + second, 2);
            } else {
                a = kEightBit.value[f[0]];
                b = kEightBit.value[f[second]];
            }
            if (!peak.Add(a, b))
                return fail("cannot write the peaks");
            ++i;
        }
    }
    if (!peak.Flush())
        return fail("cannot write the peaks");
    return PeakResult::ok;
}

// "a/song.wav" gives "a/song.mpk", and "a.b/song" gives "a.b/song.mpk". A backslash counts as a
// separator as well.
std::string PeakFilePath(const std::string& soundPath) {
    // Only a dot of the file name counts: one in a folder's name would put
    // the peaks beside the folder.
    const std::size_t slash = soundPath.find_last_of("/\\");
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = soundPath.rfind('.');
    if (dot == std::string::npos || dot < name)
        return soundPath + ".mpk";
    return soundPath.substr(0, dot + 1) + "mpk";
}

// ---- CBmpDC

CBmpDC::CBmpDC(HDC source, const RECT& rect, BOOL copy) {
    // An empty rectangle still gets a bitmap of one pixel.
    const int width = std::max<int>(1, rect.right - rect.left);
    const int height = std::max<int>(1, rect.bottom - rect.top);
    m_hDC = CreateCompatibleDC(source);
    // Made compatible with the source and not with the new DC: a fresh memory DC holds a
    // monochrome bitmap, and one compatible with it would have no colours.
    m_bitmap = CreateCompatibleBitmap(source, width, height);
    // m_oldBitmap is set when both the DC and the bitmap exist, and later steps use it as the sign
    // of success.
    if (m_hDC && m_bitmap)
        m_oldBitmap = SelectObject(m_hDC, m_bitmap);
    if (copy && m_oldBitmap)
        BitBlt(m_hDC, 0, 0, width, height, source, 0, 0, SRCCOPY);
}

// The order matters: a bitmap still selected into a DC cannot be deleted.
CBmpDC::~CBmpDC() {
    if (m_oldBitmap)
        SelectObject(m_hDC, m_oldBitmap);
    if (m_bitmap)
        DeleteObject(m_bitmap);
    if (m_hDC)
        DeleteDC(m_hDC);
}

// ---- CCtrlAudio::CWave

CCtrlAudio::CWave::CWave() = default;
CCtrlAudio::CWave::~CWave() = default;

// The rows below the strip, less the 30 above the first lane, are shared by two lanes. A picture
// 231 rows high gives 201 / 2 = 100: the first lane starts at row 30, the separator is row 130 and
// the second lane starts at 131.
int CCtrlAudio::CWave::LaneHeight(int clientHeight) {
    return (clientHeight - kStripHeight - 30) / 2;
}

// Before the first load the frame size may be 0, which counts as no frames instead of dividing by
// it.
std::int64_t CCtrlAudio::CWave::GetTotalFrames() const {
    return m_frameSize > 0 ? m_totalSize / m_frameSize : 0;
}

int CCtrlAudio::CWave::GetColumns() const {
    return static_cast<int>(GetTotalFrames() / m_framesPerColumn);
}

// Takes a column of the view, which may lie outside it during a drag. With m_firstColumn 5 and 256
// frames per column, x 10 gives frame 3840; a place left of the sound gives 0 and one right of it
// the total.
std::int64_t CCtrlAudio::CWave::FrameAt(int x) const {
    const std::int64_t frame = (static_cast<std::int64_t>(x) + m_firstColumn) * m_framesPerColumn;
    return std::clamp<std::int64_t>(frame, 0, GetTotalFrames());
}

// Gives the column counted from the start of the sound; callers subtract m_firstColumn to get a
// place in the view.
int CCtrlAudio::CWave::ColumnOf(std::int64_t frame) const {
    return static_cast<int>(frame / m_framesPerColumn);
}

// Opens the sound, finds or builds its peaks and picks the zoom at which it starts. The old wave
// is dropped first and m_loaded is set last, so an early return leaves a wave that is not drawn.
BOOL CCtrlAudio::CWave::Load(const std::string& path, IProgress* progress) {
    m_loaded = FALSE;
    m_error.clear();
    m_first.clear();
    m_second.clear();
    m_pointCount = 0;
    m_pointsZoom = 0;
    m_records = 0;
    m_memory.Close();

    CAnyAudioDec decoder;
    if (!decoder.OpenFile(path.c_str())) {
        m_error =
            decoder.GetLastError().empty() ? path + ": cannot be opened" : decoder.GetLastError();
        return FALSE;
    }
    m_channels = decoder.GetChannels();
    m_rate = decoder.GetSampleRate();
    m_bits = decoder.GetBitsPerSample();
    m_frameSize = m_bits / 8 * m_channels;
    const std::int64_t length = decoder.GetLength();
    m_duration = m_rate > 0 ? static_cast<double>(length) / static_cast<unsigned>(m_rate) : 0;
    if ((m_bits != 8 && m_bits != 16) || (m_channels != 1 && m_channels != 2) || m_rate <= 0) {
        m_error = path + ": " + std::to_string(m_channels) + " channels of " +
                  std::to_string(m_bits) +
                  " bits; the waveform shows 8- or 16-bit sound of one or two channels";
        decoder.Close();
        return FALSE;
    }
    m_totalSize = length * m_frameSize;
    m_firstColumn = 0;
    m_caretEnd = 0;
    m_anchorEnd = -1;
    m_peakPath = PeakFilePath(path);
    // A peak file made where names ignore case may differ in case.
    const std::string onDisk = FindPathNoCase(m_peakPath);
    if (!onDisk.empty())
        m_peakPath = onDisk;

    std::int64_t peakLength = 0;
    std::int64_t soundTime = 0, peakTime = 0, peakSize = 0;
    // A peak file far larger than the sound can fill is no peak file of it:
    // every redraw at a coarse zoom would read all of it.
    const std::int64_t most = (length / 128 + 1) * kRecordBytes * 2 + 65536;
    // Equal times are not enough: the peak file has to be newer than the sound, and hold at least
    // one record. For 128000 frames the limit is 1001 * 8 + 65536 = 73544 bytes, while its real
    // records take 4000.
    const bool reuse = WriteTime(path, &soundTime) && WriteTime(m_peakPath, &peakTime, &peakSize) &&
                       peakTime > soundTime && peakSize >= kRecordBytes && peakSize <= most;
    if (reuse) {
        CFile check;
        // If the file cannot be opened, peakLength stays 0 and the peaks are built again.
        if (check.Open(m_peakPath, CFile::modeRead | CFile::typeBinary))
            peakLength = static_cast<std::int64_t>(check.GetLength());
    }
    if (peakLength <= 0) {
        std::string cause;
        AtomicPeakFile file;
        if (file.Start(m_peakPath)) {
            const PeakResult r = WritePeakFile(&decoder, &file, progress, &cause);
            if (r == PeakResult::cancelled) {
                file.Abandon();
                decoder.Close();
                m_error = path + ": cancelled";
                return FALSE;
            }
            // Commit comes last, once there is something to keep. A failed or empty build is
            // abandoned and leads to the attempt in memory below.
            if (r == PeakResult::ok && file.GetLength() > 0 && file.Commit())
                peakLength = static_cast<std::int64_t>(file.GetLength());
            else
                file.Abandon();
        }
        // The first attempt may have used up the decoder, so it goes back to the start before the
        // second pass.
        if (peakLength <= 0) {
            // The folder cannot take the peak file: the peaks stay in memory.
            decoder.Seek(0, 0);
            const PeakResult r = WritePeakFile(&decoder, &m_memory, progress, &cause);
            if (r == PeakResult::cancelled) {
                decoder.Close();
                m_memory.Close();
                m_error = path + ": cancelled";
                return FALSE;
            }
            if (r != PeakResult::ok)
                m_memory.Close();
            peakLength = static_cast<std::int64_t>(m_memory.GetLength());
        }
    }
    decoder.Close();
    // A sound of fewer than 128 frames fills no record and ends here.
    if (peakLength < kRecordBytes) {
        m_error = path + ": no sound to show";
        return FALSE;
    }
    // From here on the sizes describe frames of two 16-bit samples, as the records hold them. Both
    // sizes double together, so the frame count stays: 1000 frames of 8-bit mono go from 1000 / 1
    // to 4000 / 4.
    if (m_bits == 8) {
        m_frameSize *= 2;
        m_totalSize *= 2;
        m_bits = 16;
    }
    if (m_channels == 1) {
        m_frameSize *= 2;
        m_totalSize *= 2;
        m_channels = 2;
    }
    m_records = peakLength / kRecordBytes;
    // records / 512 through single precision, as the zoom was always found.
    const float quarter = static_cast<float>(static_cast<double>(m_records) * 0.25);
    const float share = quarter * 0.0078125f;
    const std::int64_t product = static_cast<std::int64_t>(share) * 128;
    std::int64_t zoom = 128;
    if (product > 128)
        while (zoom <= product)
            zoom *= 2;
    // The cap is itself a power of two and fits an int, so halving and doubling the zoom stay
    // exact.
    m_coarsestZoom = static_cast<int>(std::min<std::int64_t>(zoom, 1 << 30));
    m_framesPerColumn = m_coarsestZoom;
    if (progress)
        progress->SetProgress(100);
    m_loaded = TRUE;
    return TRUE;
}

// Returns how many records were read, which may be fewer than asked for, or -1 on failure; out is
// cut to the number read. Peaks in memory come first, then the file handed in, then one opened for
// this call.
std::int64_t CCtrlAudio::CWave::ReadRecords(std::int64_t first, std::int64_t count,
                                            std::vector<std::int16_t>& out, CFile* open) const {
    // A range that begins past the last record becomes a count of 0, not a negative one.
    count = std::max<std::int64_t>(0, std::min(count, m_records - first));
    out.resize(static_cast<std::size_t>(count) * 2);
    if (count == 0)
        return 0;
    if (m_memory.GetLength() > 0) {
        std::memcpy(out.data(), m_memory.GetData() + first * kRecordBytes,
                    static_cast<std::size_t>(count) * kRecordBytes);
        return count;
    }
    CFile own;
    if (!open) {
        if (!own.Open(m_peakPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
            return -1;
        open = &own;
    }
    try {
        open->Seek(first * kRecordBytes, CFile::begin);
        std::int64_t got = 0;
        while (got < count) {
            const std::int64_t want =
                std::min<std::int64_t>(count - got, kReadBlockBytes / kRecordBytes);
            const UINT n = open->Read(out.data() + got * 2, static_cast<UINT>(want * kRecordBytes));
            // Bytes of an incomplete record are not counted. A short read means the file has
            // ended.
            got += n / kRecordBytes;
            if (n < want * kRecordBytes)
                break;
        }
        out.resize(static_cast<std::size_t>(got) * 2);
        return got;
    } catch (const CException&) {
        return -1;
    }
}

// Fills m_first and m_second with two points per column for the view and its margins. It returns
// FALSE when the peaks cannot be read; a window too low for a lane gives TRUE with no points.
BOOL CCtrlAudio::CWave::BuildPoints(int width, int height) {
    const int f = LaneHeight(height);
    // The zoom must not fall below 128, or this would be 0 and the next line would divide by it;
    // ZoomIn stops there. At 4096 frames per column it is 32 records.
    const int perColumn = m_framesPerColumn / kFramesPerRecord;
    const int columns = static_cast<int>(m_records / perColumn);
    const int from = std::clamp(m_firstColumn, 0, columns);
    const int to = std::min(columns, from + std::max(width, 0));
    // The old points serve again while zoom and height are the same and they cover the view. A
    // column has two points, hence the half.
    if (m_pointsZoom == m_framesPerColumn && m_pointCount > 0 && m_pointsHeight == height &&
        from >= m_pointsFirst && to <= m_pointsFirst + m_pointCount / 2)
        return TRUE;
    m_first.clear();
    m_second.clear();
    m_pointCount = 0;
    m_pointsZoom = m_framesPerColumn;
    m_pointsHeight = height;
    m_pointsFirst = std::max(0, from - kPointMargin);
    const int last = std::min(columns, to + kPointMargin);
    if (f < 2 || last <= m_pointsFirst)
        return TRUE;
    // Maps the 16-bit range onto the rows of a lane. With f at 100 the scale is about 662, so
    // sample -32768 falls on row 30 and sample 0 on row 79; larger samples lie lower on the
    // screen.
    const float scale = 65535.0f / static_cast<float>(f - 1);
    const int top1 = 30, top2 = f + 31;
    m_first.reserve(static_cast<std::size_t>(last - m_pointsFirst) * 2);
    m_second.reserve(m_first.capacity());

    // The peak file is opened once for all its blocks, writes denied.
    CFile file;
    // With peaks in memory the file stays closed, and ReadRecords is then given none.
    if (m_memory.GetLength() == 0 &&
        !file.Open(m_peakPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
        return FALSE;
    std::vector<std::int16_t> block;
    std::int64_t record = static_cast<std::int64_t>(m_pointsFirst) * perColumn;
    const std::int64_t end = static_cast<std::int64_t>(last) * perColumn;
    int x = m_pointsFirst;
    // The count and the extremes live outside the block loop, because a column may continue in the
    // next block: at 512 records per column a block of 32000 ends in the middle of one.
    int inColumn = 0;
    Point hi1{}, lo1{}, hi2{}, lo2{};  // hi: greatest y (lowest on screen)
    while (record < end) {
        const std::int64_t want =
            std::min<std::int64_t>(end - record, kReadBlockBytes / kRecordBytes);
        const std::int64_t got = ReadRecords(record, want, block, file.IsOpen() ? &file : nullptr);
        if (got < 0) {
            m_first.clear();
            m_second.clear();
            m_pointCount = 0;
            return FALSE;
        }
        // The file is shorter than it was at loading; the columns finished so far stay.
        if (got == 0)
            break;
        for (std::int64_t i = 0; i < got; ++i) {
            const int y1 =
                top1 + static_cast<int>(static_cast<float>(block[2 * i] + 32768) / scale);
            const int y2 =
                top2 + static_cast<int>(static_cast<float>(block[2 * i + 1] + 32768) / scale);
            // The first record of a column sets both extremes, so a later one can exceed at most
            // one of them and the else is enough.
            if (inColumn == 0) {
                hi1 = lo1 = {x, y1};
                hi2 = lo2 = {x, y2};
            } else {
                if (y1 > hi1.y)
                    hi1 = {x, y1};
                else if (y1 < lo1.y)
                    lo1 = {x, y1};
                if (y2 > hi2.y)
                    hi2 = {x, y2};
                else if (y2 < lo2.y)
                    lo2 = {x, y2};
            }
            if (++inColumn == perColumn) {
                m_first.push_back(hi1);
                m_first.push_back(lo1);
                m_second.push_back(hi2);
                m_second.push_back(lo2);
                m_pointCount += 2;
                inColumn = 0;
                ++x;
            }
        }
        record += got;
    }
    return TRUE;
}

RECT CCtrlAudio::CWave::RangeRect(int width, int height) const {
    // Stands for no visible range. A real one has right greater than left, so its two sides cannot
    // both be -1.
    RECT none{-1, 0, -1, 0};
    if (!IsMarked())
        return none;
    const int a = ColumnOf(std::min(m_anchorEnd, m_caretEnd));
    const int b = ColumnOf(std::max(m_anchorEnd, m_caretEnd));
    if (a == b || b < m_firstColumn)
        return none;
    // Counted within the picture, so OnPaint adds the strip height to its top. A range that starts
    // left of the view keeps a negative left: columns 10 to 30 seen from column 20 give -10 to 10.
    RECT r{a - m_firstColumn, 31, std::min(b - m_firstColumn, width), height - kStripHeight};
    if (r.right <= r.left)
        return none;
    return r;
}

// Paints the picture below the strip, from row 0 of its own DC, though it is given the full client
// height. If the peaks cannot be read it stays black.
void CCtrlAudio::CWave::Draw(HDC dc, int width, int height) {
    const int pictureHeight = height - kStripHeight;
    FillSolidRect(dc, RECT{0, 0, width, pictureHeight}, 0x000000);
    if (!m_loaded)
        return;
    // SetFirstColumn stores its value unchecked, so it is brought into range here before use.
    m_firstColumn = std::clamp(m_firstColumn, 0, GetColumns());
    if (!BuildPoints(width, height))
        return;
    const int f = LaneHeight(height);
    const std::int64_t frames = GetTotalFrames();

    // Ruler: ticks, and a label every 80 columns while it lies in the clip.
    FillSolidRect(dc, RECT{0, 0, width, m_rulerHeight}, m_rulerFillColour);
    SetBkColor(dc, m_rulerFillColour);
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, m_rulerTextColour);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    HPEN rulerPen = CreatePen(PS_SOLID, 1, m_rulerLineColour);
    HGDIOBJ oldPen = SelectObject(dc, rulerPen);
    for (int i = 0; i < width; ++i) {
        // Ticks follow the column counted from the start of the sound, so they move with the wave
        // when it scrolls.
        const std::int64_t d = static_cast<std::int64_t>(m_firstColumn) + i;
        if (d % m_labelSpacing == 0) {
            Line(dc, i, 0, i, m_rulerHeight);
            // Column 80 at 4096 frames each is frame 327680, which at 44100 frames per second is
            // labelled "0:07.43".
            const std::int64_t at = d * m_framesPerColumn;
            if (at < frames) {
                const std::string label =
                    TimeLabel(static_cast<double>(at) / static_cast<unsigned>(m_rate));
                RECT box{i, 0, i + 100, m_rulerHeight - m_labelMargin};
                DrawText(dc, label.c_str(), -1, &box,
                         DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            }
        }
        if (d % m_minorTick == 0 && i != 0)
            Line(dc, i, m_rulerHeight - 1, i, m_rulerHeight - 1 - m_shortStep);
    }
    Line(dc, 0, m_rulerHeight - 1, width, m_rulerHeight - 1);

    // Level lines at 30 % of full scale about each lane's centre.
    const float scale = f > 1 ? 65535.0f / static_cast<float>(f - 1) : 1.0f;
    HPEN levelPen = CreatePen(PS_SOLID, 1, m_levelColour);
    SelectObject(dc, levelPen);
    for (int top : {30, f + 31}) {
        // With lanes of 100 rows the first centre is row 79 and dist is 14.85, so the lines fall
        // on rows 64 and 93.
        const int c = static_cast<int>(top + 32768 / scale);
        const double dist = 0.3 * 32768 / scale;
        for (int y : {static_cast<int>(c - dist), static_cast<int>(c + dist)})
            Line(dc, 0, y, width, y);
    }
    HPEN separatorPen = CreatePen(PS_SOLID, 1, m_separatorColour);
    SelectObject(dc, separatorPen);
    Line(dc, 0, 30 + f, width, 30 + f);

    HPEN wavePen = CreatePen(PS_SOLID, 1, m_waveColour);
    SelectObject(dc, wavePen);
    const int centres[2] = {(f - 1) / 2 + 30, (f + 31 + 30 + 2 * f) / 2};
    const std::vector<Point>* lanes[2] = {&m_first, &m_second};
    for (int lane = 0; lane < 2; ++lane) {
        const std::vector<Point>& points = *lanes[lane];
        MoveToEx(dc, 0, centres[lane], nullptr);
        // The points begin in the margin left of the view, and those are passed over. With
        // m_firstColumn 2000 the points start at column 976, so drawing starts at index 1024 * 2 =
        // 2048.
        std::size_t index =
            static_cast<std::size_t>(std::max(0, m_firstColumn - m_pointsFirst)) * 2;
        for (int x = 0; x < width && index + 1 < points.size(); ++x, index += 2) {
            // The pen runs on from the column before, to the lowest point of this one and then to
            // its highest, so neighbouring columns are joined.
            LineTo(dc, x, points[index].y);
            LineTo(dc, x, points[index + 1].y);
        }
    }
    // The old objects go back first, because a pen in use by the DC cannot be deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(rulerPen);
    DeleteObject(levelPen);
    DeleteObject(separatorPen);
    DeleteObject(wavePen);
}

// ---- CCtrlAudio

CCtrlAudio::CCtrlAudio() = default;

CCtrlAudio::~CCtrlAudio() {
    // The window goes before the picture it paints from.
    DestroyWindow();
    if (m_pictureDC) {
        SelectObject(m_pictureDC, m_pictureOld);
        DeleteDC(m_pictureDC);
    }
    if (m_picture)
        DeleteObject(m_picture);
}

BOOL CCtrlAudio::Create(CWnd* parent, const RECT& rect, DWORD style, UINT id) {
    return CWnd::Create("CCtrlAudio", style | WS_CHILD, rect, parent, id);
}

BOOL CCtrlAudio::Open(const char* path, IProgress* progress) {
    m_caretShown = FALSE;
    m_playShown = FALSE;
    m_playColumn = -1;
    m_rangeRect = RECT{-1, 0, -1, 0};
    PictureChanged();
    return m_wave.Load(path ? path : "", progress);
}

// The two ends may be in either order: an anchor at 88200 and a caret at 44100, at 44100 frames
// per second, give start 1 and length 1. On FALSE the outputs are left untouched.
BOOL CCtrlAudio::GetSelection(double* start, double* length) const {
    if (!m_wave.IsMarked() || m_wave.m_rate <= 0)
        return FALSE;
    const std::int64_t a = std::min(m_wave.m_anchorEnd, m_wave.m_caretEnd);
    const std::int64_t b = std::max(m_wave.m_anchorEnd, m_wave.m_caretEnd);
    const unsigned rate = static_cast<unsigned>(m_wave.m_rate);
    *start = static_cast<double>(a) / rate;
    *length = static_cast<double>(b - a) / rate;
    return TRUE;
}

// The anchor goes to the start and the caret to the end. This asks for no repaint.
void CCtrlAudio::SetSelection(double start, double length) {
    m_wave.m_anchorEnd = static_cast<std::int64_t>(start * m_wave.m_rate);
    m_wave.m_caretEnd = static_cast<std::int64_t>((start + length) * m_wave.m_rate);
}

// Stops at 128 frames, which is one record per column. m_firstColumn keeps its number although its
// meaning changes: going from 256 to 128, column 100 moves from frame 25600 to 12800.
// SetFirstColumn chooses another.
void CCtrlAudio::ZoomIn() {
    if (m_wave.m_framesPerColumn <= 128)
        return;
    m_wave.m_framesPerColumn /= 2;
    m_caretShown = FALSE;
    PictureChanged();
    Invalidate(FALSE);
}

void CCtrlAudio::ZoomOut() {
    if (m_wave.m_framesPerColumn >= m_wave.m_coarsestZoom)
        return;
    m_wave.m_framesPerColumn *= 2;
    m_caretShown = FALSE;
    PictureChanged();
    Invalidate(FALSE);
}

// The range is in columns of the current zoom, so it has to be asked for again after zooming.
void CCtrlAudio::GetScrollRange(int* minimum, int* maximum) const {
    *minimum = 0;
    *maximum = m_wave.GetColumns();
}

void CCtrlAudio::SetFirstColumn(int column) {
    m_wave.m_firstColumn = column;
    PictureChanged();
    Invalidate(FALSE);
    // The scrolled picture is painted at once; the caret is then switched on if it lies in the new
    // view, and a second paint shows it.
    UpdateWindow();
    if (InView(m_wave.ColumnOf(m_wave.m_caretEnd))) {
        m_caretShown = TRUE;
        InvalidateRect(nullptr, FALSE);
    }
}

// Moves the play cursor, or hides it for a negative time. The kept picture stays valid and just
// the old and new cursor places are invalidated, which keeps frequent calls cheap.
void CCtrlAudio::SetPlayPos(double seconds) {
    const int before = m_playShown ? m_playColumn : -1;
    if (seconds < 0 || m_wave.m_rate <= 0) {
        m_playShown = FALSE;
        m_playColumn = -1;
    } else {
        const auto position = static_cast<std::int64_t>(seconds * m_wave.m_rate);
        m_playColumn = m_wave.ColumnOf(position);
        m_playShown = InView(m_playColumn) ? TRUE : FALSE;
    }
    if (m_playShown)
        m_playRect = CursorRect(m_playColumn - m_wave.m_firstColumn);
    if (before >= 0) {
        const RECT old = CursorRect(before - m_wave.m_firstColumn);
        InvalidateRect(&old, FALSE);
    }
    if (m_playShown)
        InvalidateRect(&m_playRect, FALSE);
}

bool CCtrlAudio::InView(int column) const {
    RECT client{};
    GetClientRect(&client);
    // Both borders are left out, so that the cursor of two pixels fits. In a view 100 wide from
    // column 0, columns 1 to 98 count.
    return m_wave.m_firstColumn < column && column < m_wave.m_firstColumn + client.right - 1;
}

RECT CCtrlAudio::CursorRect(int x) const {
    RECT client{};
    GetClientRect(&client);
    return RECT{x, m_stripHeight + m_rulerHeight, x + 2, client.bottom};
}

// Marks the kept picture as stale but asks for no repaint; a caller that wants the change on
// screen has to invalidate too.
void CCtrlAudio::PictureChanged() {
    m_pictureValid = false;
}

BOOL CCtrlAudio::OnEraseBkgnd(HDC) {
    return TRUE;  // the paint covers the whole client area
}

void CCtrlAudio::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    PictureChanged();
}

void CCtrlAudio::OnPaint() {
    CPaintDC paint(this);
    RECT client{};
    GetClientRect(&client);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= m_stripHeight)
        return;
    const int pictureHeight = height - m_stripHeight;
    if (!m_pictureDC || m_pictureWidth != width || m_pictureHeight != pictureHeight) {
        if (m_pictureDC) {
            // The bitmap is taken out of its DC before either is deleted.
            SelectObject(m_pictureDC, m_pictureOld);
            DeleteDC(m_pictureDC);
        }
        if (m_picture)
            DeleteObject(m_picture);
        m_pictureDC = CreateCompatibleDC(paint);
        m_picture = CreateCompatibleBitmap(paint, width, pictureHeight);
        m_pictureOld = SelectObject(m_pictureDC, m_picture);
        m_pictureWidth = width;
        m_pictureHeight = pictureHeight;
        m_pictureValid = false;
    }
    if (!m_pictureValid) {
        m_wave.Draw(m_pictureDC, width, height);
        // A picture without points (the peaks unreadable) is tried again.
        m_pictureValid = m_wave.m_loaded && m_wave.m_pointsZoom == m_wave.m_framesPerColumn &&
                         (m_wave.m_pointCount > 0 || m_wave.GetColumns() == 0);
    }

    // Composed off screen and copied in one blit: strip and mark, the
    // picture, then the range, caret and play cursor by inversion.
    CBmpDC frame(paint, client, FALSE);
    FillSolidRect(frame, RECT{0, 0, width, m_stripHeight}, m_stripColour);
    if (m_mouseX >= 0)
        FillSolidRect(frame, RECT{m_mouseX, 0, m_mouseX + 2, m_stripHeight}, m_markerColour);
    BitBlt(frame, 0, m_stripHeight, width, pictureHeight, m_pictureDC, 0, 0, SRCCOPY);
    if (m_wave.m_loaded) {
        const RECT range = m_wave.RangeRect(width, height);
        if (range.left == -1 && range.right == -1) {
            m_rangeRect = RECT{-1, 0, -1, 0};
        } else {
            m_rangeRect = RECT{range.left, range.top + m_stripHeight, range.right, height};
            // The frame is composed anew from the clean picture each time, so the inversion never
            // meets marks left by an earlier paint.
            PatBlt(frame, m_rangeRect.left, m_rangeRect.top, m_rangeRect.right - m_rangeRect.left,
                   m_rangeRect.bottom - m_rangeRect.top, DSTINVERT);
        }
        const int caret = m_wave.ColumnOf(m_wave.m_caretEnd);
        if (m_caretShown && InView(caret)) {
            m_caretRect = CursorRect(caret - m_wave.m_firstColumn);
            DrawFocusRect(frame, &m_caretRect);
        }
        if (m_playShown && InView(m_playColumn)) {
            m_playRect = CursorRect(m_playColumn - m_wave.m_firstColumn);
            DrawFocusRect(frame, &m_playRect);
        }
    } else {
        m_rangeRect = RECT{-1, 0, -1, 0};
    }
    BitBlt(paint, 0, 0, width, height, frame, 0, 0, SRCCOPY);
}

void CCtrlAudio::ShowResizeCursor() {
    SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
}

void CCtrlAudio::OnMouseMove(UINT flags, POINT point) {
    const int before = m_mouseX;
    m_mouseX = point.x;
    RECT strip{0, 0, 0, m_stripHeight};
    GetClientRect(&strip);
    // GetClientRect has overwritten the whole rectangle, so the bottom is set again.
    strip.bottom = m_stripHeight;
    if (before != m_mouseX)
        InvalidateRect(&strip, FALSE);
    if (!m_dragging && m_rangeRect.left != -1) {
        // An edge can be caught within 3 pixels on either side: a right edge at 200 answers from
        // 197 to 203. Where both edges are near, the right one wins. During a drag these flags
        // stay as they were.
        m_nearRight = m_rangeRect.right - 4 < point.x && point.x < m_rangeRect.right + 4;
        m_nearLeft =
            !m_nearRight && m_rangeRect.left - 4 < point.x && point.x < m_rangeRect.left + 4;
    } else if (!m_dragging) {
        m_nearRight = m_nearLeft = FALSE;
    }
    if (m_nearRight || m_nearLeft)
        ShowResizeCursor();
    if (m_dragging)
        DragUpdate(point.x);
    CWnd::OnMouseMove(flags, point);
}

void CCtrlAudio::OnLButtonDown(UINT flags, POINT point) {
    CWnd::OnLButtonDown(flags, point);
    if (!m_wave.m_loaded)
        return;
    if (m_nearLeft || m_nearRight) {
        SetCapture();
        ShowResizeCursor();
        const int anchor = m_wave.ColumnOf(m_wave.m_anchorEnd);
        const int caret = m_wave.ColumnOf(m_wave.m_caretEnd);
        if (anchor != caret) {
            const int moving = m_nearLeft ? std::min(anchor, caret) : std::max(anchor, caret);
            // Records which end the drag moves, 1 for the caret and 0 for the anchor. With the
            // anchor in column 50 and the caret in 20, catching the right edge picks 50 and so the
            // anchor.
            m_wave.m_movingEnd = moving == caret ? 1 : 0;
        }
        m_dragging = TRUE;
        m_edgeDrag = TRUE;
    } else {
        // A press away from the edges puts both ends on one frame; dragging then moves the caret
        // away from the anchor.
        m_wave.m_caretEnd = m_wave.FrameAt(point.x);
        m_wave.m_anchorEnd = m_wave.m_caretEnd;
        m_caretShown = InView(m_wave.ColumnOf(m_wave.m_caretEnd)) ? TRUE : FALSE;
        InvalidateRect(nullptr, FALSE);
        SetCapture();
        m_dragging = TRUE;
        m_edgeDrag = FALSE;
    }
    // -1 means no timer is running. One left over is stopped first.
    if (m_timer != static_cast<UINT_PTR>(-1))
        KillTimer(m_timer);
    m_timer = SetTimer(kScrollTimer, 100);
}

// The moving end may pass the other one, since readers sort the two. FrameAt keeps it within the
// sound when the mouse is outside.
void CCtrlAudio::DragUpdate(int x) {
    if (m_edgeDrag) {
        (m_wave.m_movingEnd == 1 ? m_wave.m_caretEnd : m_wave.m_anchorEnd) = m_wave.FrameAt(x);
        ShowResizeCursor();
    } else {
        m_wave.m_caretEnd = m_wave.FrameAt(x);
    }
    m_caretShown = InView(m_wave.ColumnOf(m_wave.m_caretEnd)) ? TRUE : FALSE;
    InvalidateRect(nullptr, FALSE);
}

void CCtrlAudio::OnTimer(UINT_PTR id) {
    if (id != kScrollTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // A mouse held still outside the window sends no moves, so the timer asks for its position and
    // keeps the drag going.
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    RECT client{};
    GetClientRect(&client);
    if (CWnd* parent = GetParent()) {
        // SendMessage returns after the parent has handled the scroll, so DragUpdate below works
        // with the first column the parent has set.
        if (cursor.x >= client.right)
            parent->SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
        else if (cursor.x < 0)
            parent->SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
    }
    if (m_dragging)
        DragUpdate(cursor.x);
}

// Stops the timer and clears the drag's flags, but leaves the mouse capture to the caller.
void CCtrlAudio::EndDrag() {
    if (m_timer != static_cast<UINT_PTR>(-1)) {
        KillTimer(m_timer);
        m_timer = static_cast<UINT_PTR>(-1);
    }
    m_dragging = m_nearLeft = m_nearRight = m_edgeDrag = FALSE;
}

void CCtrlAudio::OnLButtonUp(UINT flags, POINT point) {
    // Remembered first, because EndDrag clears m_dragging. The drag ends before the capture is
    // released, so OnCaptureChanged finds none to end.
    const bool captured = m_dragging;
    EndDrag();
    if (captured && GetCapture() == this)
        ReleaseCapture();
    CWnd::OnLButtonUp(flags, point);
}

void CCtrlAudio::OnCaptureChanged(CWnd* newCapture) {
    // Capture taken away mid-drag (a dialog, a menu): the drag ends there.
    if (newCapture != this && m_dragging)
        EndDrag();
    CWnd::OnCaptureChanged(newCapture);
}
