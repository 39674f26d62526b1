/*
 * Reads EXIF data with libexif into a map from "Group.Name" keys to text, so that callers look
 * tags up by strings such as "Sub.OrigTime". ReadData walks the tag directories, and onEntry,
 * called by libexif for each entry, stores the text under its key; GetTagText then only searches
 * the map.
 */
#include "imagekit/Exif.h"

#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

namespace {

const char* groupName(ExifIfd ifd) {
    switch (ifd) {
        case EXIF_IFD_0:
            return "Main";
        case EXIF_IFD_1:
            return "Thumb";
        case EXIF_IFD_EXIF:
            return "Sub";
        case EXIF_IFD_GPS:
            return "GPS";
        case EXIF_IFD_INTEROPERABILITY:
            return "Interop";
        default:
            return nullptr;
    }
}

// Short names the program's callers use for the time stamps.
const char* tagName(ExifTag tag, ExifIfd ifd) {
    switch (tag) {
        case EXIF_TAG_DATE_TIME_ORIGINAL:
            return "OrigTime";
        case EXIF_TAG_DATE_TIME_DIGITIZED:
            return "DigTime";
        case EXIF_TAG_DATE_TIME:
            return "ModTime";
        default:
            return exif_tag_get_name_in_ifd(tag, ifd);
    }
}

struct Collect {
    std::map<std::string, std::string>* tags;
    ExifIfd ifd;
};

void onEntry(ExifEntry* entry, void* user) {
    auto* c = static_cast<Collect*>(user);
    const char* group = groupName(c->ifd);
    const char* name = tagName(entry->tag, c->ifd);
    if (!group || !name)
        return;
    char text[1024] = {};
    if (entry->format == EXIF_FORMAT_ASCII) {
        // The raw text, so that dates keep their "YYYY:MM:DD hh:mm:ss" form.
        const std::size_t n = std::min<std::size_t>(entry->size, sizeof text - 1);
        // n is at most 1023, so the closing zero fits; longer text is cut.
        if (entry->data)
            std::memcpy(text, entry->data, n);
        text[n] = 0;
    } else {
        exif_entry_get_value(entry, text, sizeof text);
    }
    std::string value(text, strnlen(text, sizeof text));
    // Text of nothing but spaces ends up as an empty value, yet its key still counts as found.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
        value.pop_back();
    (*c->tags)[std::string(group) + "." + name] = value;
}

}  // namespace

bool PLExif::ReadData(const std::uint8_t* data, std::size_t size) {
    m_Tags.clear();
    // The upper limit guards the cast to unsigned below, which would cut a larger size.
    if (!data || size < 6 || size > 0xFFFFFFFFu)
        return false;
    std::unique_ptr<ExifData, void (*)(ExifData*)> exif(exif_data_new(), exif_data_unref);
    if (!exif)
        return false;
    exif_data_set_option(exif.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    // With this option off, libexif does not add or correct entries to suit the standard, so the
    // map reflects what the data holds.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif.get(), data, static_cast<unsigned>(size));
    for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
        Collect c{&m_Tags, static_cast<ExifIfd>(i)};
        if (exif->ifd[i])
            exif_content_foreach_entry(exif->ifd[i], onEntry, &c);
    }
    return !m_Tags.empty();
}

// An absent tag and one with empty text give the same empty result.
std::string PLExif::GetTagText(const std::string& key) const {
    auto found = m_Tags.find(key);
    return found == m_Tags.end() ? std::string() : found->second;
}
