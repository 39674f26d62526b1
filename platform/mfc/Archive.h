#pragma once

// platform/mfc: the class library's object model and archive, byte for byte.
//
// Writing serialisers, in short:
//
//   void CSlide::Serialize(CArchive& ar) {
//       if (ar.IsStoring()) {
//           ar << m_nFlags << m_dTime << m_strName;   // int32, double, text
//           ar.WriteObject(m_pItem);                  // tagged object, null allowed
//       } else {
//           ar >> m_nFlags >> m_dTime >> m_strName;
//           m_pItem = static_cast<CAlbumItem*>(ar.ReadObject(RUNTIME_CLASS(CAlbumItem)));
//           // or: ar >> m_pItem;  (the typed operator of DECLARE_SERIAL)
//       }
//   }
//
// Encoding (little-endian throughout):
//   integers      by their C++ type: (u)int8 1 byte, (u)int16 2, int/unsigned 4,
//                 (u)int64 8; BOOL is int, so 4 bytes. float 4, double 8 bytes.
//                 Cast to the width the format has: `long` is 8 bytes here,
//                 and `bool` is refused so that a flag's width is always chosen.
//   std::string   its UTF-8 bytes after a length: < 255 one byte; else 0xFF and
//                 a 16-bit length < 0xFFFE; else 0xFF 0xFFFF and 32 bits (and
//                 0xFFFFFFFF + 64 bits beyond). On reading, 0xFF 0xFFFE first
//                 marks UTF-16 text (length in UTF-16 units), made into UTF-8.
//   WriteCount /  a 16-bit count below 0xFFFF, else 0xFFFF and 32 bits.
//   ReadCount
//   Write / Read  raw bytes; ReadExact throws when fewer remain.
//   WriteObject / tags: 0x0000 null; 0xFFFF new class (16-bit schema, 16-bit
//   ReadObject    name length, name) then the body; 0x8000|i a class seen
//                 before; a bare index i an object written before (the same
//                 pointer comes back). Classes and objects share one index,
//                 from 1. Indexes from 0x7FFF on use 0x7FFF and then 32 bits
//                 (0x80000000|i for a class). operator<< / >> on CObject
//                 pointers do the same.
//
// Reading rules:
//   - ReadObject(pClass) returns null, an object the caller now owns, or an
//     object read before (a back-reference, still owned by whoever got it
//     first). It checks the object IsKindOf pClass (badClass).
//   - A loading archive may be given the classes its stream may name
//     (SetLoadableClasses): a new class tag naming any other class, even a
//     registered one, is badClass before anything is made.
//   - Unknown class names and classes without dynamic creation: badClass; a
//     stored schema other than the class's: badSchema; references to indexes
//     not yet defined, or class tags at objects and the reverse: badIndex; a
//     short stream: endOfFile. The reason text says what was found.
//   - Inside Serialize, GetObjectSchema() gives the schema read for the
//     object (and resets it to 0xFFFFFFFF).
//   - Lengths read from the stream are checked against GetRemaining() before
//     anything is allocated; serialisers check their own element counts the
//     same way (count * smallest element size <= GetRemaining()).
//   - A new object inside the bodies of nMaxObjectDepth others (each new
//     object read inside the one before): genericException, before the
//     object is made. Writing refuses the same depth.
//   - When an object's Serialize throws, ReadObject deletes that object
//     before passing the exception on, so an object's destructor must cope
//     with a partly read body. After any exception the archive is unusable.
//   - m_pDocument is the document being read or written, null for clipboard
//     data and undo snapshots.
//
// Files: CFile (File.h) over a descriptor, CMemFile (MemFile.h) in memory.
// The archive buffers its own I/O; Flush/Close hand buffered bytes to the
// file (storing) or give unread bytes back to it (loading). Classes are
// declared and registered as Object.h describes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mfc/Exception.h"
#include "platform/mfc/File.h"
#include "platform/mfc/Object.h"

class CDocument;

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    static constexpr WORD wNullTag = 0x0000;
    static constexpr WORD wNewClassTag = 0xFFFF;
    static constexpr WORD wClassTag = 0x8000;
    static constexpr WORD wBigObjectTag = 0x7FFF;
    static constexpr DWORD dwBigClassTag = 0x80000000;
    static constexpr DWORD nMaxMapCount = 0x3FFFFFFE;
    static constexpr std::size_t nMaxClassName = 64;
    // New objects nested in each other's bodies, at most: real projects nest
    // a handful deep, and a hostile chain would otherwise overflow the stack.
    static constexpr UINT nMaxObjectDepth = 256;

    // The archive does not own the file. bufferSize is the size of its own
    // I/O buffer.
    CArchive(CFile* pFile, UINT mode, std::size_t bufferSize = 4096);
    // Flushes a storing archive unless bNoFlushOnDelete (errors are lost;
    // call Close to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return (m_nMode & load) != 0; }
    bool IsStoring() const { return !IsLoading(); }
    CFile* GetFile() const { return m_pFile; }
    // The file's path at the time the archive was made, for messages.
    const std::string& GetFileName() const { return m_strFileName; }

    UINT GetObjectSchema() {
        UINT schema = m_nObjectSchema;
        m_nObjectSchema = 0xFFFFFFFF;
        return schema;
    }
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    void Flush();
    // Flush, then detach from the file (which stays open).
    void Close();
    // Detach without flushing.
    void Abort();

    // Raw bytes. Read returns fewer than count only at the end of the file.
    UINT Read(void* buffer, UINT count);
    void ReadExact(void* buffer, std::size_t count);
    void Write(const void* buffer, std::size_t count);
    // Bytes left to read: those buffered plus the rest of the file.
    ULONGLONG GetRemaining() const;
    // Throws endOfFile naming what was wanted when fewer than count remain.
    void EnsureRemaining(ULONGLONG count, const char* what);

    void WriteCount(DWORD count);
    DWORD ReadCount();

    // The classes a new class tag may name while loading; an empty list
    // accepts every registered class. The list must outlive its use.
    void SetLoadableClasses(const std::vector<const CRuntimeClass*>* classes) {
        m_pLoadable = classes;
    }
    const std::vector<const CRuntimeClass*>* GetLoadableClasses() const { return m_pLoadable; }

    void WriteObject(const CObject* pOb);
    CObject* ReadObject(const CRuntimeClass* pClassRequested);
    void WriteClass(const CRuntimeClass* pClass);
    // Reads a class tag; null with *pObTag set when the tag names an object
    // (only allowed when pObTag is given).
    const CRuntimeClass* ReadClass(const CRuntimeClass* pClassRequested = nullptr,
                                   UINT* pSchema = nullptr, DWORD* pObTag = nullptr);

    CArchive& operator<<(char v) { return WriteValue(v); }
    CArchive& operator<<(signed char v) { return WriteValue(v); }
    CArchive& operator<<(unsigned char v) { return WriteValue(v); }
    CArchive& operator<<(short v) { return WriteValue(v); }
    CArchive& operator<<(unsigned short v) { return WriteValue(v); }
    CArchive& operator<<(int v) { return WriteValue(v); }
    CArchive& operator<<(unsigned int v) { return WriteValue(v); }
    CArchive& operator<<(long v) { return WriteValue(v); }
    CArchive& operator<<(unsigned long v) { return WriteValue(v); }
    CArchive& operator<<(long long v) { return WriteValue(v); }
    CArchive& operator<<(unsigned long long v) { return WriteValue(v); }
    CArchive& operator<<(float v) { return WriteValue(v); }
    CArchive& operator<<(double v) { return WriteValue(v); }
    CArchive& operator<<(bool) = delete;  // choose (int) or (BYTE)
    CArchive& operator<<(const std::string& s);
    CArchive& operator<<(const char* s);
    CArchive& operator<<(const CObject* pOb) {
        WriteObject(pOb);
        return *this;
    }

    CArchive& operator>>(char& v) { return ReadValue(v); }
    CArchive& operator>>(signed char& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned char& v) { return ReadValue(v); }
    CArchive& operator>>(short& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned short& v) { return ReadValue(v); }
    CArchive& operator>>(int& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned int& v) { return ReadValue(v); }
    CArchive& operator>>(long& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned long& v) { return ReadValue(v); }
    CArchive& operator>>(long long& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned long long& v) { return ReadValue(v); }
    CArchive& operator>>(float& v) { return ReadValue(v); }
    CArchive& operator>>(double& v) { return ReadValue(v); }
    CArchive& operator>>(bool&) = delete;
    CArchive& operator>>(std::string& s);
    // Any class; use the typed operator of DECLARE_SERIAL to check the class.
    CArchive& operator>>(CObject*& pOb) {
        pOb = ReadObject(nullptr);
        return *this;
    }

    // The document this archive reads or writes; null when none.
    CDocument* m_pDocument = nullptr;

private:
    static_assert(std::endian::native == std::endian::little,
                  "the archive encoding is written for little-endian hosts");

    template <class T>
    CArchive& WriteValue(T v) {
        if (IsStoring() && m_pFile != nullptr && sizeof(T) <= m_buf.size() - m_cur) {
            std::memcpy(m_buf.data() + m_cur, &v, sizeof(T));
            m_cur += sizeof(T);
            return *this;
        }
        Write(&v, sizeof(T));
        return *this;
    }
    template <class T>
    CArchive& ReadValue(T& v) {
        if (IsLoading() && sizeof(T) <= m_lim - m_cur) {
            std::memcpy(&v, m_buf.data() + m_cur, sizeof(T));
            m_cur += sizeof(T);
            return *this;
        }
        ReadExact(&v, sizeof(T));
        return *this;
    }

    void CheckStoring() const;
    void CheckLoading() const;
    void CheckCount() const;
    void CheckDepth() const;
    void FlushStore();
    std::size_t ReadSome(void* buffer, std::size_t count);
    ULONGLONG ReadStringLength(bool& wide);
    [[noreturn]] void Throw(int cause, const std::string& reason) const;

    CFile* m_pFile;
    UINT m_nMode;
    std::string m_strFileName;
    UINT m_nObjectSchema = 0xFFFFFFFF;
    const std::vector<const CRuntimeClass*>* m_pLoadable = nullptr;

    // Storing: m_buf[0, m_cur) waits to be written. Loading: m_buf[m_cur,
    // m_lim) has been read from the file but not yet consumed.
    std::vector<BYTE> m_buf;
    std::size_t m_cur = 0;
    std::size_t m_lim = 0;

    DWORD m_nMapCount = 1;    // next index; 0 is the null object
    UINT m_nObjectDepth = 0;  // bodies of new objects being read or written
    std::unordered_map<const void*, DWORD> m_storeMap;
    struct LoadEntry {
        const CRuntimeClass* pClass;  // set for class entries
        CObject* pObject;             // set for object entries
        bool dead;                    // object deleted after its body failed
    };
    std::vector<LoadEntry> m_loadArray;
};
