#pragma once

// The waveform view of the sound trim dialog: a sound file as two lanes
// (first and second channel) under a time ruler, a range marked with the
// mouse, a play cursor, and zoom by powers of two. The decoded samples are
// never kept: the file is reduced once to a peak file beside it (".mpk",
// one stereo 16-bit pair per 128 frames), which later loads reuse while it
// is newer than the sound; where that folder cannot be written the peaks
// stay in memory.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/MemFile.h"
#include "platform/ui/Wnd.h"

class CFile;
class IAudioSrc;
class IProgress;

// Reduces decoded frames to peak records: the pair of the last frame of
// each complete group of 128, written in blocks of 256000 bytes.
class CPeak {
public:
    static constexpr int kBufferBytes = 256000;

    explicit CPeak(CFile* out);
    virtual ~CPeak();
    CPeak(const CPeak&) = delete;
    CPeak& operator=(const CPeak&) = delete;

    // The buffer; FALSE when it cannot be had.
    BOOL Allocate();
    // FALSE when a full buffer could not be written.
    BOOL Add(std::int16_t first, std::int16_t second);
    // Counts frames whose values no record will hold: fewer than the
    // frames still missing from the next record.
    void Skip(int frames) { m_frames += frames; }
    // Frames still to come before the next record is stored.
    int Missing() const { return m_framesPerRecord - m_frames; }
    // Writes what is stored; FALSE on a file error.
    BOOL Flush();

    std::int16_t* m_buffer = nullptr;
    int m_firstPos = 0;   // write position of the first-channel value
    int m_secondPos = 1;  // one value further
    std::int16_t m_lastFirst = 0;
    std::int16_t m_lastSecond = 0;
    int m_framesPerRecord = 128;
    int m_frames = 0;  // counted toward the next record
    int m_values = 0;  // 16-bit values stored, 2 a record
    CFile* m_file;     // not owned
};

// How a reduction ended.
enum class PeakResult { ok, cancelled, failed };

// Reduces the whole of an open source into out, reading a second at a time
// and reporting the share read to progress, which may stop it. error gets
// the cause of a failure.
PeakResult WritePeakFile(IAudioSrc* source, CFile* out, IProgress* progress,
                         std::string* error = nullptr);

// The peak file of a sound: its path up to the dot of its file name's
// extension, then "mpk" (a name without one gets ".mpk").
std::string PeakFilePath(const std::string& soundPath);

// A memory DC with a bitmap of its own of the rectangle's size, compatible
// with source; with copy, source's pixels from its origin are copied in.
class CBmpDC {
public:
    CBmpDC(HDC source, const RECT& rect, BOOL copy);
    virtual ~CBmpDC();
    CBmpDC(const CBmpDC&) = delete;
    CBmpDC& operator=(const CBmpDC&) = delete;

    operator HDC() const { return m_hDC; }
    HDC GetSafeHdc() const { return m_hDC; }

private:
    HDC m_hDC = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
};

class CCtrlAudio : public CWnd {
public:
    // Screen points of one lane, two a column (lowest then highest on screen).
    struct Point {
        int x, y;
    };

    // The data model: file facts, the peaks, the points of the current
    // zoom, the marked range, zoom and scroll, and all drawing. Frames and
    // sizes are 64-bit: a 16-bit stereo file of more than about 3.4 hours
    // has more than 2^31 bytes.
    class CWave {
    public:
        CWave();
        ~CWave();
        CWave(const CWave&) = delete;
        CWave& operator=(const CWave&) = delete;

        // Loads the file (the peak file made or reused); FALSE with m_error
        // set when it cannot be shown.
        BOOL Load(const std::string& path, IProgress* progress);
        // Frames of the clip (total size / frame size).
        std::int64_t GetTotalFrames() const;
        // Columns of the clip at the current zoom.
        int GetColumns() const;
        // The frame under column x of the view, kept within the clip.
        std::int64_t FrameAt(int x) const;
        int ColumnOf(std::int64_t frame) const;
        BOOL IsMarked() const { return m_anchorEnd != -1 && m_anchorEnd != m_caretEnd; }
        // Builds the points that a view width wide at the first column
        // needs, unless they are there; FALSE when the peaks cannot be read.
        BOOL BuildPoints(int width, int height);
        // The picture: width x height pixels, the ruler at the top.
        void Draw(HDC dc, int width, int height);
        // The marked range's rectangle in the picture (its top at 31), or
        // left -1 when none shows.
        RECT RangeRect(int width, int height) const;
        // Lane height f of a view: (client height - strip - ruler) / 2.
        static int LaneHeight(int clientHeight);
        // A ruler label: "m:ss.cc", from an hour on "h:mm:ss.cc".
        static std::string TimeLabel(double seconds);

        // The peak records: in memory, else in the peak file.
        std::int64_t GetRecordCount() const { return m_records; }
        // Reads count records from record first into out (4 bytes each),
        // from the memory copy or else the peak file (open already when
        // given); the number read, -1 when the peaks cannot be read.
        std::int64_t ReadRecords(std::int64_t first, std::int64_t count,
                                 std::vector<std::int16_t>& out, CFile* open = nullptr) const;

        // Display constants.
        int m_rulerHeight = 30;
        int m_minorTick = 10;
        int m_labelSpacing = 80;
        int m_labelMargin = 10;
        int m_shortStep = 5;
        COLORREF m_waveColour = 0x00FF00;
        COLORREF m_separatorColour = 0xFFFFFF;
        COLORREF m_levelColour = 0x969696;
        COLORREF m_rulerLineColour = 0x000000;
        COLORREF m_rulerFillColour = 0x646464;
        COLORREF m_rulerTextColour = 0xFFFFFF;

        // File facts.
        int m_rate = 0;
        int m_channels = 0;
        int m_bits = 0;
        int m_frameSize = 0;
        double m_duration = 0;
        CMemFile m_memory{1024};
        std::string m_peakPath;
        int m_coarsestZoom = 128;
        std::int64_t m_totalSize = 0;
        int m_framesPerColumn = 128;
        int m_pointsZoom = 0;
        BOOL m_loaded = FALSE;
        // Points of the columns from m_pointsFirst on, a window around the
        // view rather than the whole clip, so that memory does not grow with
        // the sound's length at fine zooms.
        std::vector<Point> m_first;
        std::vector<Point> m_second;
        int m_pointCount = 0;
        int m_pointsFirst = 0;
        std::int64_t m_caretEnd = 0;
        std::int64_t m_anchorEnd = -1;
        int m_movingEnd = 0;  // edge drag: 0 the anchor end moves, 1 the caret end
        int m_firstColumn = 0;

        std::int64_t m_records = 0;
        std::string m_error;
        // The height the points were built for.
        int m_pointsHeight = 0;
    };

    CCtrlAudio();
    ~CCtrlAudio() override;

    BOOL Create(CWnd* parent, const RECT& rect, DWORD style, UINT id);
    // Loads the file; progress gets 0, the share done and 100 and may stop
    // the work. Zoom at the coarsest, first column and caret end 0. The
    // caller repaints.
    BOOL Open(const char* path, IProgress* progress);
    // Why the last Open failed ("<file>: <cause>"), empty after a success.
    const std::string& GetLastError() const { return m_wave.m_error; }
    double GetDuration() const { return m_wave.m_duration; }
    BOOL GetSelection(double* start, double* length) const;
    void SetSelection(double start, double length);
    void ZoomIn();
    void ZoomOut();
    void GetScrollRange(int* minimum, int* maximum) const;
    void SetFirstColumn(int column);
    void SetPlayPos(double seconds);
    // The scroll bar's line step in columns.
    int GetShortStep() const { return m_wave.m_shortStep; }
    int GetFramesPerColumn() const { return m_wave.m_framesPerColumn; }
    int GetFirstColumn() const { return m_wave.m_firstColumn; }
    const CWave& GetWave() const { return m_wave; }

    static constexpr UINT_PTR kScrollTimer = 2;
    static constexpr int kStripHeight = 4;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnTimer(UINT_PTR id) override;
    void OnCaptureChanged(CWnd* newCapture) override;

private:
    // A column c shows when first column < c < first column + width - 1.
    bool InView(int column) const;
    RECT CursorRect(int column) const;
    void DragUpdate(int x);
    void ShowResizeCursor();
    void EndDrag();
    // The picture (ruler and lanes) drawn anew at the next paint.
    void PictureChanged();

    BOOL m_caretShown = FALSE;
    BOOL m_dragging = FALSE;
    BOOL m_nearRight = FALSE;
    BOOL m_nearLeft = FALSE;
    BOOL m_edgeDrag = FALSE;
    BOOL m_playShown = FALSE;
    RECT m_caretRect{};
    RECT m_rangeRect{-1, 0, -1, 0};
    RECT m_playRect{};
    UINT_PTR m_timer = static_cast<UINT_PTR>(-1);
    COLORREF m_stripColour = 0x323232;
    COLORREF m_markerColour = 0xFFFFFF;
    int m_rulerHeight = 30;
    int m_stripHeight = kStripHeight;
    CWave m_wave;

    // The composed picture of the model, kept between paints so that marks,
    // cursors and drags never draw the waveform again.
    HDC m_pictureDC = nullptr;
    HBITMAP m_picture = nullptr;
    HGDIOBJ m_pictureOld = nullptr;
    bool m_pictureValid = false;
    int m_pictureWidth = 0, m_pictureHeight = 0;
    int m_mouseX = -1;  // the strip's mark, -1 none
    int m_playColumn = -1;
};
