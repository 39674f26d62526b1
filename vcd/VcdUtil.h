#pragma once
// Small building blocks of the VCD image writer: number encodings (BCD,
// minute-second-frame, ISO 9660 both-endian), the rounding rule, text and
// name routines, and the log hook every writer error goes through.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Log levels of the writer's hook.
enum : int {
    VCD_LOG_DEBUG = 1,
    VCD_LOG_INFO = 2,
    VCD_LOG_WARN = 3,
    VCD_LOG_ERROR = 4,
};

// Receives every message of the writer; it must return (a writer error never
// ends the process, the operation that logged answers with its failure value).
using VcdLogHandler = void (*)(int level, const char* text);

// Installs a handler (null restores the default, which writes errors and
// warnings to the error output) and returns the previous one.
VcdLogHandler VcdSetLogHandler(VcdLogHandler handler);
void VcdLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Keeps the first error the writer logs on this thread while it lives,
// besides handing it to the handler, so that a caller can name the cause of a
// failure. Scopes nest; the innermost one collects.
class VcdLogScope {
public:
    VcdLogScope();
    ~VcdLogScope();
    VcdLogScope(const VcdLogScope&) = delete;
    VcdLogScope& operator=(const VcdLogScope&) = delete;

    const std::string& FirstError() const { return m_error; }
    void Take(int level, const char* text);

private:
    VcdLogScope* m_outer;
    std::string m_error;
};

// Numbers
uint8_t VcdBcd(unsigned value);  // of the low 8 bits
// Three BCD bytes: n / 4500, (n / 75) % 60, n % 75. No offset is added.
void VcdMsf(uint32_t sectors, uint8_t out[3]);
// Disc address of a logical sector: its MSF after the 150-sector lead-in.
inline void VcdSectorMsf(uint32_t sector, uint8_t out[3]) {
    VcdMsf(sector + 150, out);
}
void VcdBoth16(uint8_t* out, uint16_t value);  // 4 bytes: little-endian, big-endian
void VcdBoth32(uint8_t* out, uint32_t value);  // 8 bytes
void VcdPutBE16(uint8_t* out, uint16_t value);
void VcdPutBE32(uint8_t* out, uint32_t value);
void VcdPutLE32(uint8_t* out, uint32_t value);
// Nearest integer, halves to the even neighbour.
long VcdRound(double value);

// Texts
std::vector<std::string> VcdSplit(const std::string& text, char separator);  // empty parts dropped
std::string VcdJoin(const std::vector<std::string>& parts, const std::string& separator);
std::string VcdUpper(const std::string& text);
// n bytes of text, cut or padded with blanks; no terminator.
void VcdCopyField(uint8_t* field, const std::string& text, std::size_t n);
bool VcdIsDChar(char c);                                             // A-Z, 0-9, '_'
bool VcdIsAChar(char c);                                             // blank, ! " % .. ?, A-Z, '_'
std::string VcdVersionedName(const std::string& name, int version);  // "NAME.EXT;1"
