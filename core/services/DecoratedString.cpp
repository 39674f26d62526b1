/*
 * Loads a text by its resource id and dresses it up as the flag bits ask. The order is fixed:
 * brackets innermost, then spaces, trailing punctuation and letter case last.
 */
#include "core/services/DecoratedString.h"

#include <QString>

#include "resources/ResourceLibrary.h"

std::string DecorateString(std::string text, unsigned char flags) {
    // Parentheses win when both bracket bits are set. With DS_PARENS, DS_SPACED and DS_COLON,
    // "Size" becomes " (Size) :".
    if (flags & DS_PARENS)
        text = "(" + text + ")";
    else if (flags & DS_BRACKETS)
        text = "[" + text + "]";
    if (flags & DS_SPACED)
        text = " " + text + " ";
    if (flags & DS_COLON)
        text += ':';
    if (flags & DS_ELLIPSIS)
        text += "...";
    if (flags & DS_PERIOD)
        text += '.';
    // Goes through QString so that letters beyond ASCII change case too; with both bits set, lower
    // case wins because it runs last.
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
