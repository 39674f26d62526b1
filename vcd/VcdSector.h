#pragma once
// Raw 2352-byte CD-ROM XA Mode 2 sectors: sync, header, subheader, user data,
// EDC and (form 1) ECC.

#include <cstddef>
#include <cstdint>

constexpr std::size_t kVcdRawSector = 2352;
constexpr std::size_t kVcdForm1Data = 2048;
constexpr std::size_t kVcdForm2Data = 2324;
constexpr std::size_t kVcdMode2Data = 2336;  // everything after the header

// Subheader submode bits.
enum : uint8_t {
    VCD_SM_EOR = 0x01,
    VCD_SM_VIDEO = 0x02,
    VCD_SM_AUDIO = 0x04,
    VCD_SM_DATA = 0x08,
    VCD_SM_TRIGGER = 0x10,
    VCD_SM_FORM2 = 0x20,
    VCD_SM_REALTIME = 0x40,
    VCD_SM_EOF = 0x80,
};

// Builds sector `sector` (logical, 0 = 00:02:00) from 2324 bytes of data when
// submode has the form 2 bit, else 2048.
void VcdBuildSector(uint8_t out[kVcdRawSector], const void* data, uint32_t sector, uint8_t file,
                    uint8_t channel, uint8_t submode, uint8_t coding);
// Header over 2336 caller bytes that carry their own subheader and check bytes.
void VcdBuildFormlessSector(uint8_t out[kVcdRawSector], const void* data, uint32_t sector);

// The CD-ROM EDC (LSB first, initial value 0, no final inversion).
uint32_t VcdEdc(const uint8_t* data, std::size_t size, uint32_t edc = 0);
// P then Q parity of a form 1 sector, over bytes 12..2247 (its header must be
// zero while they are computed).
void VcdEcc(uint8_t sector[kVcdRawSector]);
