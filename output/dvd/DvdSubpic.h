#pragma once

// The DVD sub-picture encoder: a 32-bit picture (a menu highlight mask or a
// rendered subtitle) becomes one sub-picture unit: a 2-bit run-length coded
// bitmap in two interlaced fields, followed by its display-control
// sequences.

#include <cstdint>

#include "common/util/LinkedList.h"
#include "platform/win/Types.h"

// One display-control command and its parameters.
class LSubpicCmd : public LLinkedList {
public:
    enum Code : BYTE {
        FSTA_DSP = 0,
        STA_DSP = 1,
        STP_DSP = 2,
        SET_COLOR = 3,
        SET_CONTR = 4,
        SET_DAREA = 5,
        SET_DSPXA = 6,
        CHG_COLCON = 7,
        NEW = 255,
    };

    // Parameters; blocks chain for CHG_COLCON. A colour or contrast word
    // holds one nibble value per byte, byte n for pixel value n.
    class LParam : public LLinkedList {
    public:
        int first = 0;   // area start line, or top-field offset
        int second = 0;  // area end line, or bottom-field offset
        BYTE columns = 0;
        int columnStart[15] = {};  // the first two are also the area's first and last column
        std::uint32_t colour[15] = {};
        std::uint32_t contrast[15] = {};
    };

    explicit LSubpicCmd(BYTE code = NEW) : m_code(code) {}
    ~LSubpicCmd() override;

    BYTE GetCode() const { return m_code; }
    LParam* Param();  // made on first use
    // Appends the command's bytes; returns the count written.
    int Write(BYTE* out) const;

private:
    BYTE m_code;
    LParam* m_param = nullptr;
};

// One display-control sequence: its delay and its commands.
class LSubpicCmds : public LLinkedList {
public:
    ~LSubpicCmds() override;

    int delay = 0;  // units of 1024/90000 s
    LSubpicCmd* Add(BYTE code);
    LSubpicCmd* Commands() const { return m_cmds; }

    // Writes this sequence and the ones after it at offset `at` of the unit;
    // returns the offset after the last, or -1 when they pass `limit`.
    int Write(BYTE* unit, int at, int limit) const;

private:
    LSubpicCmd* m_cmds = nullptr;
};

class LDvdSubpic : public LLinkedList {
public:
    ~LDvdSubpic() override;

    // pixels: 32-bit B, G, R, A; by default rows of rowLength pixels, bottom
    // line first. A non-zero stride gives the rows as a frame source does
    // (pixels at the lowest address, negative for bottom-up rows). refs are
    // the reference colours of pixel values 0..3 (red in the lowest byte).
    // x < 0 means 0; y < 0 means 2 and then two lines fewer. Null on failure.
    static LDvdSubpic* Create(const void* pixels, BYTE pal, int rowLength, int height,
                              COLORREF ref0, COLORREF ref1, COLORREF ref2, COLORREF ref3, int x,
                              int y, double start, int stride = 0);

    // Colour indexes and contrasts for pixel values 0, 2, 3, 1 in this order.
    void SetColours(int v0, int v2, int v3, int v1);
    void SetContrasts(int v0, int v2, int v3, int v1);
    void SetDuration(double seconds) { m_duration = seconds; }
    double GetStart() const { return m_start; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const BYTE* GetBitmap() const { return m_bitmap; }

    // Encodes the unit into a new buffer (freed with std::free by the caller,
    // also after an error). With timePrefix and a known start, the buffer
    // starts with the start time in 27 MHz ticks as two 4-byte numbers, high
    // part first. 0, or -108 no unit, -221 the unit is too large, -222 a line
    // is too long.
    static int Encode(LDvdSubpic* unit, BYTE** buffer, int* count, BOOL timePrefix);

    static constexpr int kBufferSize = 53228;
    static constexpr int kUnitLimit = 53220;

private:
    LDvdSubpic() = default;

    BYTE m_pal = 0;
    int m_width = 0, m_height = 0;
    int m_x = 0, m_y = 0;
    double m_start = -1.0;
    LSubpicCmds* m_cmds = nullptr;  // the unit's own sequences, if any
    double m_duration = -1.0;
    BYTE m_colour[4] = {255, 255, 255, 255};
    BYTE m_contrast[4] = {255, 255, 255, 255};
    BYTE m_unknownStart = 0;
    COLORREF m_ref[4] = {};
    BYTE* m_bitmap = nullptr;  // one 0..3 value per pixel, top line first
};
