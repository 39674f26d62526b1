#pragma once

// A parsed EXIF record: tag texts by keys "Group.Tag" (groups Main, Sub,
// Thumb, GPS, Interop; for instance "Sub.OrigTime", "Main.ModTime",
// "Main.Make"). Read through libexif.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class PLExif {
public:
    // Reads the EXIF block of a JPEG file's bytes (or a bare EXIF block);
    // false when there is none or it cannot be parsed.
    bool ReadData(const std::uint8_t* data, std::size_t size);
    void Clear() { m_Tags.clear(); }
    bool Empty() const { return m_Tags.empty(); }

    // Empty when the record has no such tag.
    std::string GetTagText(const std::string& key) const;
    const std::map<std::string, std::string>& GetTags() const { return m_Tags; }

private:
    std::map<std::string, std::string> m_Tags;
};
