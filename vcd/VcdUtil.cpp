/*
 * Supplies the writer's number encodings, text and name helpers, and its log path. A log message
 * is formatted once, offered to the innermost scope of the calling thread, then passed to the
 * process-wide handler. The encoders write into caller memory and check no bounds, so the caller
 * must provide the full field width.
 */
#include "vcd/VcdUtil.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

void DefaultHandler(int level, const char* text) {
    if (level < VCD_LOG_WARN)
        return;
    std::fprintf(stderr, "vcd: %s: %s\n", level >= VCD_LOG_ERROR ? "error" : "warning", text);
    std::fflush(stderr);
}

// Atomic, so that one thread can swap the handler while others log; the scope pointer is per
// thread and needs no lock.
std::atomic<VcdLogHandler> g_handler{&DefaultHandler};
thread_local VcdLogScope* t_scope = nullptr;

}  // namespace

VcdLogHandler VcdSetLogHandler(VcdLogHandler handler) {
    return g_handler.exchange(handler ? handler : &DefaultHandler);
}

void VcdLog(int level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (t_scope)
        t_scope->Take(level, text);
    g_handler.load()(level, text);
}

VcdLogScope::VcdLogScope() : m_outer(t_scope) {
    t_scope = this;
}

// Scopes must end in reverse order of creation, as local variables do, or the thread would be left
// pointing at a dead scope.
VcdLogScope::~VcdLogScope() {
    t_scope = m_outer;
}

void VcdLogScope::Take(int level, const char* text) {
    // Later errors are often consequences of the first, so they do not replace it. An outer scope
    // does not see what an inner one took.
    if (level >= VCD_LOG_ERROR && m_error.empty())
        m_error = text;
}

// 42 becomes 2 + 16 * 4 = 0x42. Only values up to 99 give two decimal digits.
uint8_t VcdBcd(unsigned value) {
    value &= 0xFF;
    return static_cast<uint8_t>((value % 10) + 16 * (value / 10));
}

void VcdMsf(uint32_t sectors, uint8_t out[3]) {
    // A minute is 60 * 75 = 4500 sectors, so 150 sectors give 00:02:00.
    out[0] = VcdBcd(sectors / 4500);
    out[1] = VcdBcd((sectors / 75) % 60);
    out[2] = VcdBcd(sectors % 75);
}

void VcdPutBE16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void VcdPutBE32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void VcdPutLE32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// 0x1234 is stored as 34 12 12 34.
void VcdBoth16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    VcdPutBE16(out + 2, value);
}

void VcdBoth32(uint8_t* out, uint32_t value) {
    VcdPutLE32(out, value);
    VcdPutBE32(out + 4, value);
}

long VcdRound(double value) {
    // The default floating-point rounding mode rounds halves to even.
    return std::lrint(value);
}

std::vector<std::string> VcdSplit(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        // When the last part ends at the end of the text, this steps one past it and ends the
        // loop.
        start = end + 1;
    }
    return parts;
}

std::string VcdJoin(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

std::string VcdUpper(const std::string& text) {
    std::string out = text;
    // Converts ASCII letters only, whatever the locale; other bytes pass unchanged.
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void VcdCopyField(uint8_t* field, const std::string& text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        field[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

bool VcdIsDChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool VcdIsAChar(char c) {
    // The range from % to ? takes in the digits and most punctuation, but leaves out # and $.
    return c == ' ' || c == '!' || c == '"' || (c >= '%' && c <= '?') || (c >= 'A' && c <= 'Z') ||
           c == '_';
}

std::string VcdVersionedName(const std::string& name, int version) {
    return name + ";" + std::to_string(version);
}
