/*
 * Turns an uncompressed BMP file held in memory into 32-bit ARGB pixels, bottom row first.
 * DecodeDib checks the sizes and offsets in the headers against the byte count before it converts,
 * so the pixel loops test nothing more than palette indexes. LoadBitmapResource falls back on it
 * for numbers that LoadBitmap does not deliver.
 */
#include "resources/BitmapFile.h"

#include <cstdint>

#include "resources/RawResource.h"

namespace pixvane::res {

namespace {

// Reads n bytes, at most 4, lowest first. There is no bounds check, so the caller must have
// checked the size. The hex bytes 36 00 00 00 give 54.
std::uint32_t Le(const std::string& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + std::size_t(i)]);
    return v;
}

}  // namespace

bool DecodeDib(const std::string& bytes, Bitmap& out, int* colours) {
    out = Bitmap{};
    if (colours)
        *colours = 0;
    // 54 is the 14-byte file header plus the smallest accepted info header of 40, which keeps the
    // fixed-offset reads below inside the data.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const std::uint32_t offset = Le(bytes, 10, 4), header = Le(bytes, 14, 4);
    if (header < 40 || 14 + std::uint64_t(header) > bytes.size())
        return false;
    const std::int32_t width = std::int32_t(Le(bytes, 18, 4));
    const std::int32_t rawHeight = std::int32_t(Le(bytes, 22, 4));
    const int bits = int(Le(bytes, 28, 2));
    const std::uint32_t compression = Le(bytes, 30, 4);
    std::uint32_t used = Le(bytes, 46, 4);
    const bool topDown = rawHeight < 0;
    // Widened before the negation, because the lowest 32-bit value has no positive counterpart.
    const std::int64_t height = topDown ? -std::int64_t(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || compression != 0 ||
        (bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    // A stored count of 0 means a full table: 16 colours for 4 bits, 256 for 8.
    const std::uint32_t table = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    if (table > (1u << (bits <= 8 ? bits : 0)) && bits <= 8)
        return false;
    const std::uint64_t tableAt = 14 + std::uint64_t(header);
    if (tableAt + 4ull * table > bytes.size())
        return false;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes, not 15.
    const std::uint64_t stride = ((std::uint64_t(width) * std::uint64_t(bits) + 31) / 32) * 4;
    // The pixels must begin after the table and the last row must end within the file; the loops
    // rely on both.
    if (offset < tableAt + 4ull * table || offset + stride * std::uint64_t(height) > bytes.size())
        return false;
    out.width = width;
    out.height = int(height);
    out.pixels.resize(std::size_t(width) * std::size_t(height));
    bool anyAlpha = false;
    for (std::int64_t row = 0; row < height; ++row) {
        // Kept bottom row first.
        const std::int64_t fileRow = topDown ? height - 1 - row : row;
        const std::size_t at = std::size_t(offset + stride * std::uint64_t(fileRow));
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            if (bits <= 8) {
                const std::uint8_t byte = std::uint8_t(bytes[at + std::size_t(x * bits / 8)]);
                // Two 4-bit pixels share a byte, the left one in the high half: x = 4 and x = 5
                // both read byte 2 of the row.
                const std::uint32_t index = bits == 8 ? byte : (x % 2 ? byte & 0xF : byte >> 4);
                if (index >= table) {
                    // Drops the pixels already converted, so a failure leaves an empty bitmap.
                    out = Bitmap{};
                    return false;
                }
                argb = 0xFF000000u | (Le(bytes, std::size_t(tableAt + 4 * index), 3));
            } else {
                const std::size_t p = at + std::size_t(x) * std::size_t(bits / 8);
                argb = Le(bytes, p, 3) | (bits == 32 ? Le(bytes, p + 3, 1) << 24 : 0xFF000000u);
                // One pixel with a nonzero alpha is enough to keep the stored alpha of the whole
                // picture.
                anyAlpha = anyAlpha || (bits == 32 && (argb >> 24) != 0);
            }
            out.pixels[std::size_t(row) * std::size_t(width) + std::size_t(x)] = argb;
        }
    }
    // A 32-bit picture written without alpha is opaque.
    if (bits == 32 && !anyAlpha)
        for (std::uint32_t& p : out.pixels)
            p |= 0xFF000000u;
    if (colours)
        *colours = int(table);
    return true;
}

bool LoadBitmapResource(unsigned id, Bitmap& out, int* colours) {
    // Set before LoadBitmap, which is given no place for a count, so its pictures and a resource
    // that cannot be loaded both leave 0.
    if (colours)
        *colours = 0;
    if (LoadBitmap(id, out))
        return true;
    std::string bytes;
    return LoadRawResource("BITMAP", id, bytes) && DecodeDib(bytes, out, colours);
}

}  // namespace pixvane::res
