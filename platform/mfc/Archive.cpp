/*
 * Moves values, text and linked objects between memory and a CFile through one buffer, which holds
 * pending bytes when storing and read-ahead bytes when loading. Small values go through the
 * header's inline paths, and Write and ReadSome take over when the buffer cannot serve them.
 * Classes and objects draw numbers from one counter, kept by address in m_storeMap when storing
 * and by position in m_loadArray when loading. Both directions must number entries in the same
 * order, or later references resolve to the wrong entry. Close belongs after the last write, since
 * only there does a failed write reach the caller.
 */
#include "platform/mfc/Archive.h"
#include "platform/mfc/Utf8.h"

#include <algorithm>
#include <limits>

namespace {

// UTF-16LE units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<BYTE>& bytes) {
    // A trailing odd byte would be dropped; operator>> passes an even count because it doubles the
    // unit count.
    std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    };
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unit(i);
        // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. Otherwise this unit alone is replaced and the next one
        // is examined in its own pass.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            std::uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                pixvane::mfc::AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        pixvane::mfc::AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    return out;
}

// Accepts null so that error messages can be built from whatever class pointer caused the error.
std::string ClassName(const CRuntimeClass* pClass) {
    return pClass != nullptr && pClass->m_lpszClassName != nullptr ? pClass->m_lpszClassName
                                                                   : "(null)";
}

}  // namespace

// The buffer is at least 128 bytes, whatever was asked for, so the widest single value (8 bytes)
// fits in it.
CArchive::CArchive(CFile* pFile, UINT mode, std::size_t bufferSize)
    : m_pFile(pFile), m_nMode(mode), m_buf(std::max<std::size_t>(bufferSize, 128)) {
    if (m_pFile != nullptr)
        m_strFileName = m_pFile->GetFilePath();
    // Entry 0 stands for the null object, so that m_loadArray.size() equals m_nMapCount and an
    // index from the stream can be used directly as a subscript.
    m_loadArray.push_back({nullptr, nullptr, false});
}

CArchive::~CArchive() {
    // The file must still be alive here if the archive is storing and not yet closed. Unlike
    // Close, a loading archive destroyed without it leaves the file positioned after the
    // read-ahead.
    if (m_pFile != nullptr && IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        try {
            FlushStore();
        } catch (...) {
            // Destructors must not throw; Close reports the same failure.
        }
    }
    m_pFile = nullptr;
}

void CArchive::Throw(int cause, const std::string& reason) const {
    throw CArchiveException(cause, m_strFileName, reason);
}

// The closed test comes first, so a closed archive is reported as closed whichever mode it had.
void CArchive::CheckStoring() const {
    if (m_pFile == nullptr)
        Throw(CArchiveException::genericException, "archive is closed");
    if (IsLoading())
        Throw(CArchiveException::readOnly, "archive is open for reading");
}

void CArchive::CheckLoading() const {
    if (m_pFile == nullptr)
        Throw(CArchiveException::genericException, "archive is closed");
    if (IsStoring())
        Throw(CArchiveException::writeOnly, "archive is open for writing");
}

// The limit keeps indexes well below 0x80000000, so an index can never set the bit that marks a
// class tag.
void CArchive::CheckCount() const {
    if (m_nMapCount >= nMaxMapCount)
        Throw(CArchiveException::badIndex, "too many objects");
}

// The depth counts the bodies already open: an object inside 255 others passes, one inside 256 is
// refused.
void CArchive::CheckDepth() const {
    if (m_nObjectDepth >= nMaxObjectDepth)
        Throw(CArchiveException::genericException,
              "objects nested more than " + std::to_string(nMaxObjectDepth) + " deep");
}

void CArchive::FlushStore() {
    if (m_cur == 0)
        return;
    std::size_t n = m_cur;
    // Reset before the write: if Write throws, these bytes are dropped and the destructor does not
    // send them a second time.
    m_cur = 0;
    m_pFile->Write(m_buf.data(), static_cast<UINT>(n));
}

void CArchive::Flush() {
    if (m_pFile == nullptr)
        return;
    if (IsStoring()) {
        FlushStore();
        m_pFile->Flush();
    } else if (m_lim > m_cur) {
        // Give back what was read ahead so the file's position is where the
        // archive stopped.
        m_pFile->Seek(-static_cast<LONGLONG>(m_lim - m_cur), CFile::current);
        m_cur = m_lim = 0;
    }
}

void CArchive::Close() {
    Flush();
    // Reached only when Flush succeeded; after an exception the archive is still attached to the
    // file.
    m_pFile = nullptr;
}

void CArchive::Abort() {
    m_pFile = nullptr;
    // With both cursors at 0 the inline ReadValue finds nothing buffered and falls through to
    // CheckLoading, which throws, instead of serving stale bytes.
    m_cur = m_lim = 0;
}

void CArchive::Write(const void* buffer, std::size_t count) {
    CheckStoring();
    const auto* in = static_cast<const BYTE*>(buffer);
    while (count > 0) {
        // Bypassing the buffer is allowed only when nothing is pending, otherwise bytes would
        // reach the file out of order. With a 4096-byte buffer holding 96, a 10000-byte write
        // copies 4000, flushes, then sends the other 6000 directly. The cap keeps each piece
        // within UINT.
        if (m_cur == 0 && count >= m_buf.size()) {
            // Large blocks go to the file without a copy.
            std::size_t n = std::min<std::size_t>(count, 0x40000000);
            m_pFile->Write(in, static_cast<UINT>(n));
            in += n;
            count -= n;
            continue;
        }
        // WriteValue can leave the buffer exactly full. Then n is 0 and this pass only flushes,
        // after which the loop goes on with an empty buffer.
        std::size_t n = std::min(count, m_buf.size() - m_cur);
        std::memcpy(m_buf.data() + m_cur, in, n);
        m_cur += n;
        in += n;
        count -= n;
        if (m_cur == m_buf.size())
            FlushStore();
    }
}

// Drains the buffer first, then reads large remainders straight into the caller's memory and
// refills the buffer for small ones. Short reads from the file just continue the loop; only a read
// of 0 bytes ends it, and the count returned is then less than asked.
std::size_t CArchive::ReadSome(void* buffer, std::size_t count) {
    CheckLoading();
    auto* out = static_cast<BYTE*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (m_cur < m_lim) {
            std::size_t n = std::min(count - done, m_lim - m_cur);
            std::memcpy(out + done, m_buf.data() + m_cur, n);
            m_cur += n;
            done += n;
            continue;
        }
        std::size_t want = count - done;
        if (want >= m_buf.size()) {
            UINT n = m_pFile->Read(out + done,
                                   static_cast<UINT>(std::min<std::size_t>(want, 0x40000000)));
            if (n == 0)
                break;
            done += n;
            continue;
        }
        m_cur = 0;
        m_lim = m_pFile->Read(m_buf.data(), static_cast<UINT>(m_buf.size()));
        if (m_lim == 0)
            break;
    }
    return done;
}

UINT CArchive::Read(void* buffer, UINT count) {
    return static_cast<UINT>(ReadSome(buffer, count));
}

void CArchive::ReadExact(void* buffer, std::size_t count) {
    std::size_t got = ReadSome(buffer, count);
    if (got != count)
        Throw(CArchiveException::endOfFile,
              "wanted " + std::to_string(count) + " bytes, found " + std::to_string(got));
}

// The file's position already lies past the buffered bytes, so the two parts do not overlap. A
// position beyond the end counts as nothing left, where the unsigned subtraction would wrap. Gives
// 0 when storing or closed.
ULONGLONG CArchive::GetRemaining() const {
    if (m_pFile == nullptr || IsStoring())
        return 0;
    ULONGLONG length = m_pFile->GetLength();
    ULONGLONG position = m_pFile->GetPosition();
    return (m_lim - m_cur) + (length > position ? length - position : 0);
}

void CArchive::EnsureRemaining(ULONGLONG count, const char* what) {
    // Most checks are answered by the buffer, without asking the file.
    if (IsLoading() && count <= m_lim - m_cur)
        return;
    ULONGLONG remaining = GetRemaining();
    if (count > remaining)
        Throw(CArchiveException::endOfFile, std::string(what) + " of " + std::to_string(count) +
                                                " bytes, but " + std::to_string(remaining) +
                                                " remain");
}

// Strings

CArchive& CArchive::operator<<(const std::string& s) {
    CheckStoring();
    // Length 0xFFFE must not use the 16-bit form, because the reader takes that value as the
    // UTF-16 marker. So 300 is written as FF 2C 01, while 65534 becomes FF, FF FF, then FE FF 00
    // 00.
    std::size_t length = s.size();
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else if (length < 0xFFFFFFFF) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF)
              << static_cast<DWORD>(0xFFFFFFFF) << static_cast<ULONGLONG>(length);
    }
    Write(s.data(), length);
    return *this;
}

// A null pointer is stored as an empty string, and reading cannot tell the two apart.
CArchive& CArchive::operator<<(const char* s) {
    return *this << std::string(s != nullptr ? s : "");
}

// Each width's top value sends the reader on to the next wider field. The UTF-16 marker restarts
// the length at one byte, so FF FE FF 05 means 5 units, or 10 bytes of text.
ULONGLONG CArchive::ReadStringLength(bool& wide) {
    wide = false;
    BYTE b;
    *this >> b;
    if (b < 0xFF)
        return b;
    WORD w;
    *this >> w;
    if (w == 0xFFFE) {
        wide = true;
        *this >> b;
        if (b < 0xFF)
            return b;
        *this >> w;
    }
    if (w < 0xFFFE)
        return w;
    DWORD d;
    *this >> d;
    if (d < 0xFFFFFFFF)
        return d;
    ULONGLONG q;
    *this >> q;
    return q;
}

CArchive& CArchive::operator>>(std::string& s) {
    CheckLoading();
    bool wide = false;
    ULONGLONG length = ReadStringLength(wide);
    // Guards the doubling below: a length of 2^63 would wrap to 0 bytes and pass the check against
    // what remains.
    if (wide && length > std::numeric_limits<ULONGLONG>::max() / 2)
        Throw(CArchiveException::endOfFile, "string length " + std::to_string(length));
    ULONGLONG bytes = wide ? length * 2 : length;
    // Must come before the allocations, so a corrupt length fails here instead of requesting a
    // huge block.
    EnsureRemaining(bytes, "string");
    if (!wide) {
        s.resize(static_cast<std::size_t>(bytes));
        ReadExact(s.data(), s.size());
    } else {
        std::vector<BYTE> units(static_cast<std::size_t>(bytes));
        ReadExact(units.data(), units.size());
        s = Utf16ToUtf8(units);
    }
    return *this;
}

// Counts

void CArchive::WriteCount(DWORD count) {
    // 0xFFFF itself needs the long form, since as a WORD it is the escape. 70000 is written as
    // 0xFFFF and then 0x00011170.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF) << count;
    }
}

DWORD CArchive::ReadCount() {
    WORD w;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    DWORD d;
    *this >> d;
    return d;
}

// Objects

void CArchive::WriteClass(const CRuntimeClass* pClass) {
    CheckStoring();
    if (pClass == nullptr || !pClass->IsSerializable())
        Throw(CArchiveException::badClass, "class " + ClassName(pClass) + " is not serialisable");
    // Classes and objects share this map, keyed by address. Below 0x7FFF the short tag is at most
    // 0xFFFE, so it cannot be mistaken for wNewClassTag.
    auto it = m_storeMap.find(pClass);
    if (it != m_storeMap.end()) {
        DWORD index = it->second;
        if (index < wBigObjectTag)
            *this << static_cast<WORD>(wClassTag | index);
        else
            *this << wBigObjectTag << static_cast<DWORD>(dwBigClassTag | index);
        return;
    }
    // The same limit applies in ReadClass, whose name buffer is nMaxClassName bytes; 63 is the
    // longest name that passes.
    std::size_t nameLength = std::strlen(pClass->m_lpszClassName);
    if (nameLength >= nMaxClassName)
        Throw(CArchiveException::badClass, "class name " + ClassName(pClass) + " is too long");
    *this << wNewClassTag << static_cast<WORD>(pClass->m_wSchema) << static_cast<WORD>(nameLength);
    Write(pClass->m_lpszClassName, nameLength);
    CheckCount();
    m_storeMap.emplace(pClass, m_nMapCount++);
}

void CArchive::WriteObject(const CObject* pOb) {
    CheckStoring();
    if (pOb == nullptr) {
        *this << wNullTag;
        return;
    }
    // Identity is the address alone, so an object must stay alive and in place while the archive
    // is in use. A different object at a reused address would be written as a reference to the
    // earlier one.
    auto it = m_storeMap.find(pOb);
    if (it != m_storeMap.end()) {
        DWORD index = it->second;
        if (index < wBigObjectTag)
            *this << static_cast<WORD>(index);
        else
            *this << wBigObjectTag << index;
        return;
    }
    // Nothing deeper than a reader accepts is written.
    CheckDepth();
    WriteClass(pOb->GetRuntimeClass());
    CheckCount();
    // Numbered after its class and before its body, as ReadObject does, and cycles therefore end
    // in a reference. In a new archive the first object's class gets 1 and the object 2; another
    // object of that class is written as 0x8001 and gets the next free number.
    m_storeMap.emplace(pOb, m_nMapCount++);
    ++m_nObjectDepth;
    try {
        const_cast<CObject*>(pOb)->Serialize(*this);
    } catch (...) {
        --m_nObjectDepth;  // the archive stays usable after the error
        throw;
    }
    --m_nObjectDepth;
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRequested, UINT* pSchema,
                                         DWORD* pObTag) {
    CheckLoading();
    WORD tag;
    *this >> tag;
    DWORD obTag;
    if (tag == wBigObjectTag)
        *this >> obTag;
    else
        obTag = (static_cast<DWORD>(tag & wClassTag) << 16) | (tag & ~wClassTag);

    if (!(obTag & dwBigClassTag)) {
        if (pObTag == nullptr)
            Throw(CArchiveException::badIndex,
                  "expected a class, found object tag " + std::to_string(obTag));
        *pObTag = obTag;
        return nullptr;
    }

    const CRuntimeClass* pClass;
    UINT schema;
    // Tested on the raw tag, because the widened form of 0xFFFF, 0x80007FFF, looks like a
    // reference to class index 0x7FFF.
    if (tag == wNewClassTag) {
        WORD storedSchema, nameLength;
        *this >> storedSchema >> nameLength;
        schema = storedSchema;
        if (nameLength >= nMaxClassName)
            Throw(CArchiveException::badClass,
                  "class name of " + std::to_string(nameLength) + " bytes");
        char name[nMaxClassName];
        ReadExact(name, nameLength);
        std::string className(name, nameLength);
        if (m_pLoadable != nullptr && !m_pLoadable->empty()) {
            auto it =
                std::find_if(m_pLoadable->begin(), m_pLoadable->end(), [&](const CRuntimeClass* c) {
                    return c != nullptr && c->m_lpszClassName == className;
                });
            if (it == m_pLoadable->end())
                Throw(CArchiveException::badClass,
                      "class '" + className + "' does not belong here");
            pClass = *it;
        } else {
            pClass = CRuntimeClass::FromName(className);
        }
        if (pClass == nullptr)
            Throw(CArchiveException::badClass, "unknown class '" + className + "'");
        if (!pClass->IsSerializable())
            Throw(CArchiveException::badClass, "class '" + className + "' is not serialisable");
        if (pClass->m_wSchema != schema)
            Throw(CArchiveException::badSchema, "class '" + className + "' schema " +
                                                    std::to_string(schema) + ", expected " +
                                                    std::to_string(pClass->m_wSchema));
        CheckCount();
        m_loadArray.push_back({pClass, nullptr, false});
        ++m_nMapCount;
    } else {
        DWORD index = obTag & ~dwBigClassTag;
        if (index == 0 || index >= m_loadArray.size())
            Throw(CArchiveException::badIndex,
                  "class index " + std::to_string(index) + " not yet defined");
        pClass = m_loadArray[index].pClass;
        if (pClass == nullptr)
            Throw(CArchiveException::badIndex,
                  "class index " + std::to_string(index) + " names an object");
        // The schema is stored only with the class's first appearance, where it had to equal this
        // value.
        schema = pClass->m_wSchema;
    }

    if (pClassRequested != nullptr && !pClass->IsDerivedFrom(pClassRequested))
        Throw(CArchiveException::badClass,
              "found " + ClassName(pClass) + ", expected " + ClassName(pClassRequested));

    // A caller that takes the schema through pSchema leaves m_nObjectSchema alone, which lets
    // ReadObject save the outer object's value before setting its own.
    if (pSchema != nullptr)
        *pSchema = schema;
    else
        m_nObjectSchema = schema;
    if (pObTag != nullptr)
        *pObTag = obTag;
    return pClass;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRequested) {
    UINT schema = 0xFFFFFFFF;
    DWORD obTag = 0;
    const CRuntimeClass* pClass = ReadClass(pClassRequested, &schema, &obTag);

    if (pClass == nullptr) {
        if (obTag == 0)
            return nullptr;
        if (obTag >= m_loadArray.size())
            Throw(CArchiveException::badIndex,
                  "object index " + std::to_string(obTag) + " not yet defined");
        const LoadEntry& entry = m_loadArray[obTag];
        // Tested before the null check, since a dead entry has a null pObject too and would be
        // reported as a class.
        if (entry.dead)
            Throw(CArchiveException::badIndex,
                  "object index " + std::to_string(obTag) + " failed to load");
        if (entry.pObject == nullptr)
            Throw(CArchiveException::badIndex,
                  "object index " + std::to_string(obTag) + " names a class");
        if (pClassRequested != nullptr && !entry.pObject->IsKindOf(pClassRequested))
            Throw(CArchiveException::badClass, "found " +
                                                   ClassName(entry.pObject->GetRuntimeClass()) +
                                                   ", expected " + ClassName(pClassRequested));
        return entry.pObject;
    }

    CheckDepth();
    CObject* pOb = pClass->CreateObject();
    if (pOb == nullptr)
        Throw(CArchiveException::badClass, "class " + ClassName(pClass) + " cannot be created");

    // Entered before its body, so that the body can refer back to it.
    CheckCount();
    // The index is kept, not a reference to the entry, because nested reads inside Serialize can
    // grow the vector and move its entries.
    std::size_t slot = m_loadArray.size();
    m_loadArray.push_back({nullptr, pOb, false});
    ++m_nMapCount;

    // Nested objects overwrite the schema, so the outer object's value is put back once this body
    // is read.
    UINT savedSchema = m_nObjectSchema;
    m_nObjectSchema = schema;
    ++m_nObjectDepth;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        --m_nObjectDepth;
        // The entry stays in place, marked dead, so later indexes keep their meaning and a
        // reference to it throws instead of returning the deleted object.
        m_loadArray[slot].pObject = nullptr;
        m_loadArray[slot].dead = true;
        delete pOb;
        throw;
    }
    --m_nObjectDepth;
    m_nObjectSchema = savedSchema;
    return pOb;
}
