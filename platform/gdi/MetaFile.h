#pragma once

// Windows metafiles (WMF): the optional placeable header, the standard
// header and the list of GDI records, played onto a picture with QPainter
// the way GDI's PlayMetaFile plays them onto a device context.
//
// A metafile is untrusted input: every record must lie inside the file,
// objects never outnumber the header's table, coordinates are clamped, and
// a budget of drawing work (pixels filled, path vertices) ends a play that
// would take too long.

#include <cstddef>
#include <cstdint>
#include <string>

class QImage;

enum class MetaFileError {
    None,
    NotMetaFile,  // no metafile header
    Corrupt,      // cut short, a record outside the file, no size
    TooMuchWork,  // the drawing budget ran out
    NoFont,       // text to draw and no font installed at all
};

struct MetaFileStatus {
    MetaFileError error = MetaFileError::None;
    std::string text;  // why, for the user; empty on success
    explicit operator bool() const { return error == MetaFileError::None; }
};

struct MetaFileLimits {
    // Pixels filled by all records together, at least this many and at
    // most maxPixels; in between, pixelsPerArea times the picture's area.
    std::int64_t minPixels = std::int64_t(64) << 20;
    std::int64_t maxPixels = std::int64_t(1) << 30;
    int pixelsPerArea = 100;
    // Path vertices, glyph outlines and clip rectangles handled.
    std::int64_t maxVertices = std::int64_t(8) << 20;
};

// A rectangle in the metafile's reference units (see MetaFile::Frame).
struct MetaFileFrame {
    double left = 0, top = 0, width = 0, height = 0;
    double unitsPerInch = 96;
};

// A view of a metafile in memory; the bytes must outlive it.
class MetaFile {
public:
    // Checks the headers and that the records lie inside the file and end
    // with the end record (or at the size the header gives).
    MetaFileStatus Open(const std::uint8_t* data, std::size_t size);

    bool IsPlaceable() const { return m_placeable; }
    // The picture: for a placeable file its bounding box in its units per
    // inch; for a standard one the extent of what it draws, at 96 units
    // (pixels) per inch, found by a play that only measures. Corrupt when
    // the picture has no size.
    MetaFileStatus Frame(MetaFileFrame& frame, const MetaFileLimits& limits = {}) const;

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    std::size_t recordsBegin() const { return m_records; }
    int objectCount() const { return m_objects; }
    const MetaFileFrame& placeableFrame() const { return m_box; }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_records = 0;
    bool m_placeable = false;
    int m_objects = 0;
    MetaFileFrame m_box;
};

// Plays the metafile onto image (Format_ARGB32_Premultiplied, B G R A in
// memory), the frame filling the whole image. Pixels that no record draws
// keep their value.
MetaFileStatus PlayMetaFile(QImage& image, const MetaFile& file, const MetaFileFrame& frame,
                            const MetaFileLimits& limits = {});

// Fuzzing entry point: any bytes are opened, framed and played onto a small
// picture; never crashes, allocates without bound or runs away. True when
// the bytes played as a metafile.
bool FuzzPlayMetaFile(const std::uint8_t* data, std::size_t size);
