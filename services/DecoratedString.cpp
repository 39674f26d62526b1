/*
 * Builds display texts from resource strings: decoration adds punctuation and changes case, and
 * filling puts arguments in place of placeholders. Loading by id ends in the same decoration step
 * that callers can apply to a text they already have, and the single-argument filler passes a
 * one-element list to the general one. No state is kept between calls.
 */
#include "services/DecoratedString.h"

#include <QString>

#include "resources/ResourceLibrary.h"

std::string DecorateString(std::string text, unsigned char flags) {
    if (flags & DS_PARENS)
        text = "(" + text + ")";
    else if (flags & DS_BRACKETS)
        text = "[" + text + "]";
    // The order shows in the result: "Size" with DS_SPACED and DS_COLON becomes " Size :", the
    // colon after the added space.
    if (flags & DS_SPACED)
        text = " " + text + " ";
    if (flags & DS_COLON)
        text += ':';
    if (flags & DS_ELLIPSIS)
        text += "...";
    if (flags & DS_PERIOD)
        text += '.';
    // Case is changed through QString because a UTF-8 letter may take several bytes.
    if (flags & (DS_UPPER | DS_LOWER)) {
        QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        if (flags & DS_UPPER)
            q = q.toUpper();
        if (flags & DS_LOWER)
            q = q.toLower();
        text = q.toStdString();
    }
    return text;
}

std::string LoadDecoratedString(unsigned id, unsigned char flags) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return DecorateString(std::move(text), flags);
}

std::string FillTextArgs(const std::string& text, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            const char n = text[i + 1];
            if (n == '%') {
                out += '%';
                ++i;
                continue;
            }
            // With no argument left a placeholder is copied as it stands: "%s of %s" with only "3"
            // gives "3 of %s".
            if (next != args.end() && (n == 's' || n == 'd' || n == 'i' || n == 'u')) {
                out += *next++;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string FillTextArg(const std::string& text, const std::string& arg) {
    return FillTextArgs(text, {arg});
}
