/*
 * Turns RTF markup into plain UTF-8 text in one left-to-right pass over the input. A stack of
 * group states follows the braces: an opening brace copies the current state and a closing one
 * brings back the outer state, so a skipped destination ends with its group. Characters from
 * control words, symbols and hex escapes go through one helper, emit, which decides whether they
 * are kept, while ordinary bytes get the same two checks inline. The count of fallback characters
 * still to drop lives outside the stack, so it carries across braces.
 */
#include "core/model/RtfText.h"
#include "platform/mfc/Utf8.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace pixvane::model {

namespace {

// Windows-1252 bytes 0x80..0x9F that differ from Latin-1.
const unsigned short kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Matches whole control words, case included. The caller answers a match by setting skip on the
// current group, so a word added here silences the rest of that group, nested groups included.
bool IsSkippedDestination(const std::string& word) {
    static const char* const kWords[] = {"fonttbl",      "colortbl",
                                         "stylesheet",   "info",
                                         "pict",         "object",
                                         "header",       "footer",
                                         "headerl",      "headerr",
                                         "footerl",      "footerr",
                                         "footnote",     "field",
                                         "fldinst",      "xmlnstbl",
                                         "listtable",    "listoverridetable",
                                         "rsidtbl",      "generator",
                                         "themedata",    "colorschememapping",
                                         "latentstyles", "datastore",
                                         "filetbl",      "revtbl",
                                         "pgdsctbl",     "bkmkstart",
                                         "bkmkend",      "nonshppict",
                                         "shp"};
    for (const char* w : kWords) {
        if (word == w)
            return true;
    }
    return false;
}

}  // namespace

std::string RtfToPlainText(const std::string& rtf) {
    // For input shorter than five characters compare sees just what is there, so an empty string
    // also counts as different and comes back as it is.
    if (rtf.compare(0, 5, "{\\rtf") != 0)
        return rtf;
    struct State {
        bool skip = false;
        int ucSkip = 1;
    };
    std::vector<State> stack{State{}};
    std::string out;
    int pendingSkip = 0;  // fallback characters after \uN still to drop
    const std::size_t n = rtf.size();
    std::size_t i = 0;
    // The fallback count is tested before skip, so characters in a skipped group use it up too. A
    // control word that yields a character, such as \tab, counts as one.
    auto emit = [&](unsigned cp) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!stack.back().skip)
            pixvane::mfc::AppendUtf8(out, cp);
    };
    while (i < n) {
        char c = rtf[i];
        if (c == '{') {
            // Bound the nesting so hostile input cannot grow the stack without limit.
            if (stack.size() < 4096)
                stack.push_back(stack.back());
            else
                stack.back().skip = true;
            ++i;
        } else if (c == '}') {
            // The bottom state stays, so stack.back() remains valid when there are more closing
            // than opening braces.
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
        } else if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            char d = rtf[i];
            if (std::isalpha(static_cast<unsigned char>(d))) {
                std::size_t w = i;
                while (i < n && std::isalpha(static_cast<unsigned char>(rtf[i])))
                    ++i;
                std::string word = rtf.substr(w, i - w);
                bool hasParam = false;
                long param = 0;
                std::size_t p = i;
                if (p < n && (rtf[p] == '-' || std::isdigit(static_cast<unsigned char>(rtf[p])))) {
                    bool neg = rtf[p] == '-';
                    if (neg)
                        ++p;
                    std::size_t digits = 0;
                    // Digits after the tenth are stepped over but not added, so a long number is
                    // still consumed whole.
                    while (p < n && std::isdigit(static_cast<unsigned char>(rtf[p]))) {
                        if (digits < 10)
                            param = param * 10 + (rtf[p] - '0');
                        ++digits;
                        ++p;
                    }
                    hasParam = digits > 0;
                    if (neg)
                        param = -param;
                    i = p;
                }
                // One space after a control word is its delimiter, not text: "\tab x" gives a tab
                // and then x. A second space would be kept.
                if (i < n && rtf[i] == ' ')
                    ++i;
                if (word == "par" || word == "line" || word == "sect" || word == "page") {
                    emit('\r');
                } else if (word == "tab") {
                    emit('\t');
                } else if (word == "emdash") {
                    emit(0x2014);
                } else if (word == "endash") {
                    emit(0x2013);
                } else if (word == "lquote") {
                    emit(0x2018);
                } else if (word == "rquote") {
                    emit(0x2019);
                } else if (word == "ldblquote") {
                    emit(0x201C);
                } else if (word == "rdblquote") {
                    emit(0x201D);
                } else if (word == "bullet") {
                    emit(0x2022);
                } else if (word == "uc" && hasParam) {
                    stack.back().ucSkip = param < 0 ? 0 : static_cast<int>(param);
                } else if (word == "u" && hasParam) {
                    long cp = param < 0 ? param + 65536 : param;
                    pendingSkip = 0;
                    if (cp > 0 && cp < 0x110000)
                        emit(static_cast<unsigned>(cp));
                    pendingSkip = stack.back().ucSkip;
                } else if (IsSkippedDestination(word)) {
                    stack.back().skip = true;
                }
            } else if (d == '\'') {
                unsigned value = 0;
                int got = 0;
                ++i;
                // Takes up to two hex digits: e9 gives 14 * 16 + 9 = 233. With no digit nothing is
                // emitted and reading goes on right after the quote.
                while (got < 2 && i < n && std::isxdigit(static_cast<unsigned char>(rtf[i]))) {
                    char h = rtf[i];
                    value = value * 16 +
                            static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                      ? h - '0'
                                                      : std::tolower(h) - 'a' + 10);
                    ++got;
                    ++i;
                }
                if (got > 0)
                    emit(value >= 0x80 && value < 0xA0 ? kCp1252High[value - 0x80] : value);
            } else if (d == '*') {
                // Drops the rest of the group whatever control word follows, even one that
                // IsSkippedDestination does not list.
                stack.back().skip = true;
                ++i;
            } else if (d == '~') {
                emit(0xA0);
                ++i;
            } else if (d == '_') {
                emit(0x2011);
                ++i;
            } else if (d == '\r' || d == '\n') {
                // A backslash before a line break acts like \par. For CR LF the LF is then dropped
                // as a source line break, so the pair gives one paragraph end.
                emit('\r');
                ++i;
            } else {
                // \\, \{, \} and other symbols stand for themselves.
                emit(static_cast<unsigned char>(d));
                ++i;
            }
        } else if (c == '\r' || c == '\n') {
            ++i;  // line breaks in the source are not text
        } else {
            // Plain bytes are copied without conversion, and each byte counts as one fallback
            // character.
            if (pendingSkip > 0) {
                --pendingSkip;
            } else if (!stack.back().skip) {
                out += c;
            }
            ++i;
        }
    }
    // The control drops the paragraph mark that ends the document.
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    return out;
}

}  // namespace pixvane::model
