#pragma once
// The buffer an IFO table is built in before it is written: whole 2048-byte
// sectors, numbers big-endian. Also the time codes and palette entries the
// tables hold.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixvane {
class AtomicFile;
}

class LDvdSectOut {
public:
    static constexpr std::size_t kSector = 2048;

    // Each returns 0 or -100 (nothing appended).
    int Fill(uint8_t value, std::size_t count);
    int Write(const void* bytes, std::size_t count);
    // The last n bytes of the number (n at most 4), most significant first.
    int WriteBE(uint32_t number, int n);
    // A table layout (see IfoLayout.h) appended as it is, or laid over the
    // bytes at offset, which must have been appended already. The reference
    // holds until the next append.
    template <class T>
    int Append(const T& record) {
        static_assert(alignof(T) == 1, "a layout has byte alignment");
        return Write(&record, sizeof record);
    }
    template <class T>
    T& At(std::size_t offset) {
        static_assert(alignof(T) == 1, "a layout has byte alignment");
        return *reinterpret_cast<T*>(m_buf.data() + offset);
    }
    // Entry i of an array of layouts that starts at offset first.
    template <class T>
    T& Entry(std::size_t first, int i) {
        return At<T>(first + sizeof(T) * static_cast<std::size_t>(i));
    }

    std::size_t GetSize() const { return m_size; }
    uint32_t GetSectors() const { return static_cast<uint32_t>((m_size + kSector - 1) / kSector); }
    uint8_t* GetData() { return m_buf.data(); }
    void Reset();
    // Pads to the capacity with zeros and writes it; -104 when short. An
    // empty buffer writes nothing.
    int Flush(pixvane::AtomicFile& file, bool free);

private:
    int Grow(std::size_t count);

    std::vector<uint8_t> m_buf;  // its size is the capacity
    std::size_t m_size = 0;
};

// Four BCD bytes hh mm ss ff (as one big-endian number) of the frame count,
// 25 or (NTSC) 30 frames to the second; the frame-rate bits 0x40 (25/s) or
// 0xC0 (29.97/s) in the frames byte.
uint32_t DvdTimeCode(uint64_t ticks90k, bool ntsc);
// 0, Y, Cr, Cb of an RGB colour with red in the lowest byte.
uint32_t DvdPaletteEntry(uint32_t rgb);
