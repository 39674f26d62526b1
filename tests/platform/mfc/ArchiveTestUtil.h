/*
 * Runs a caller's function against an archive over memory, turning its writes into bytes or giving
 * it bytes to read, and helps to build expected byte vectors.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"

namespace mfctest {

using Bytes = std::vector<BYTE>;

inline Bytes Store(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // Closing moves buffered writes into the file, so that Detach returns all of them.
        ar.Close();
    }
    return file.Detach();
}

inline void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read,
                 const std::string& path = "fixture.bin") {
    // The file reads these bytes in place, so they must outlive it.
    CMemFile file(bytes.data(), bytes.size());
    file.SetFilePath(path);
    CArchive ar(&file, CArchive::load);
    read(ar);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace mfctest
