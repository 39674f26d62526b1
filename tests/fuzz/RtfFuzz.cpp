// The rich-text reader of captions: any bytes give a text, never a read past
// the input; text that is not rich text comes back unchanged.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/RtfText.h"
#include "tests/fuzz/Fuzz.h"

namespace pixvane::fuzz {

void Init() {}

std::vector<Bytes> Seeds() {
    const char* const docs[] = {
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs24 "
        "Hello \\b bold\\b0 , \\'e9t\\'e9\\par second\\tab line\\line\\u8364?\\par}",
        "{\\rtf1{\\*\\generator Riched20;}\\uc2\\u-10179\\'3f\\'3f\\u-8704\\'3f\\'3f"
        " \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet\\~\\_\\-}",
        "{\\rtf1{\\info{\\title t}}{\\pict\\pngblip 89504e47}{\\field{\\*\\fldinst HYPERLINK}"
        "{\\fldrslt link}} {\\{braces\\}} back\\\\slash\\\r\n\\par}",
        "plain text, not rich",
    };
    std::vector<Bytes> out;
    for (const char* d : docs)
        out.emplace_back(d, d + std::char_traits<char>::length(d));
    return out;
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string text = model::RtfToPlainText(in);
    if (in.compare(0, 5, "{\\rtf") != 0 && text != in) {
        std::fprintf(stderr, "text that is not rich text was changed\n");
        std::abort();
    }
    return true;
}

}  // namespace pixvane::fuzz
