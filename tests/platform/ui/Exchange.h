#pragma once

// What the desktop exchange test and its peer process hand each other: one
// piece of data per kind, made as the program makes it, and a plain text
// description of a block, which each side prints and compares.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QString>

#include "platform/ui/Clipboard.h"

namespace exchange {

struct Kind {
    const char* name;
    UINT format;
    HGLOBAL (*make)();
};

inline HGLOBAL Block(const void* data, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    return block;
}

// Two lines with Windows' line end, a tab and letters beyond ASCII.
inline HGLOBAL MakeText() {
    const std::u16string text = u"Caption \u00abna\u00efve\u00bb \u2014 two lines\r\nand\ta tab";
    return Block(text.c_str(), (text.size() + 1) * sizeof(char16_t));
}

inline const std::vector<std::string>& Files() {
    static const std::vector<std::string> files{"/tmp/pixvane exchange/photo 1.jpg",
                                                "/tmp/pixvane exchange/\xC3\xA9t\xC3\xA9.png"};
    return files;
}

inline HGLOBAL MakeFiles() {
    return pixvane::ui::MakeDropFiles(Files(), POINT{0, 0}, FALSE);
}

// The program's own format: binary, with zeros and high bytes.
inline UINT AlbumItems() {
    static const UINT format = RegisterClipboardFormat("PXVN_ALBUMITEMS");
    return format;
}

inline HGLOBAL MakeAlbumItems() {
    const unsigned char items[] = {2, 0, 0, 0, 'a', 0, 0xFF, 0x80, 0, 'b', 0x7F, 0};
    return Block(items, sizeof items);
}

inline std::vector<Kind> Kinds() {
    return {{"text", CF_UNICODETEXT, MakeText},
            {"files", CF_HDROP, MakeFiles},
            {"album", AlbumItems(), MakeAlbumItems}};
}

inline const Kind* FindKind(const std::string& name) {
    static const std::vector<Kind> kinds = Kinds();
    for (const Kind& k : kinds)
        if (name == k.name)
            return &k;
    return nullptr;
}

// Text as UTF-8, files one a line, anything else as hex bytes.
inline std::string Describe(UINT format, HGLOBAL block) {
    std::string out;
    if (format == CF_HDROP) {
        for (const std::string& path : pixvane::ui::ReadDropFiles(block))
            out += path + "\n";
        return out;
    }
    const auto* data = static_cast<const unsigned char*>(GlobalLock(block));
    const std::size_t size = GlobalSize(block);
    if (format == CF_UNICODETEXT) {
        std::u16string text(reinterpret_cast<const char16_t*>(data), size / 2);
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        out = QString::fromStdU16String(text).toStdString();
    } else {
        char hex[4];
        for (std::size_t i = 0; i < size; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", data[i]);
            out += hex;
        }
    }
    GlobalUnlock(block);
    return out;
}

}  // namespace exchange
