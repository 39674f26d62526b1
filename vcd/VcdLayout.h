#pragma once
// The working objects of an image's output: which sectors of the file-system
// area are taken, the buffers that hold the control files and the file
// system while they are built, and the ISO 9660 directory tree.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcd/VcdTree.h"

class VcdImage;

// One bit per sector of the file-system area.
class VcdSectorMap {
public:
    // start >= 0: those sectors when all are free, else -1; start -1: the
    // lowest place with count free sectors. A count of 0 counts as 1.
    long Allocate(long start, uint32_t count);
    void Free(uint32_t start, uint32_t count);
    bool IsUsed(uint32_t sector) const;
    long Highest() const;  // -1 when empty

private:
    void Set(uint32_t sector, bool used);
    std::vector<uint8_t> m_bits;
};

struct VcdImageBuffer {
    std::string name;
    uint32_t start = 0;
    uint32_t count = 0;
    std::vector<uint8_t> data;  // count x 2048
    uint8_t lastBits = 0;       // EOR/EOF of the buffer's last sector
};

// XA attributes.
enum : uint16_t {
    VCD_XA_DIRECTORY = 0x8D55,
    VCD_XA_FORM1 = 0x0D55,
    VCD_XA_FORM2 = 0x1555,
};

struct VcdIsoEntry {
    bool directory = false;
    std::string name;
    int version = 0;
    uint16_t attributes = 0;
    uint8_t fileNumber = 0;
    uint32_t start = 0;  // directories: the extent
    uint32_t size = 0;   // directories: the records' size in whole sectors
    int64_t time = 0;
    uint32_t used = 0;  // directories: bytes of records written so far
};
using VcdIsoNode = VcdTreeNode<VcdIsoEntry>;

struct VcdLayout {
    VcdSectorMap map;
    std::vector<std::unique_ptr<VcdImageBuffer>> buffers;
    std::unique_ptr<VcdIsoNode> tree;
    uint32_t pathTableSize = 0;
    uint32_t directorySectors = 0;

    // Reserves sectors for a buffer (start -1: the first free place); null
    // (logged) when they are taken.
    VcdImageBuffer* Reserve(const std::string& name, long start, uint32_t count, uint8_t bits);
    VcdImageBuffer* Find(const std::string& name) const;
    const VcdImageBuffer* At(uint32_t sector) const;

    // 0, or -1 (logged).
    int MakeDirectory(const std::string& path, int64_t time);
    int MakeFile(const std::string& path, uint32_t start, uint32_t size, bool form2,
                 uint8_t fileNumber, int64_t time);
};

// Control files (filled when the file-system area is written).
void VcdWriteInfo(const VcdImage& image, uint8_t* buffer);
void VcdWriteEntries(const VcdImage& image, uint8_t* buffer);
void VcdWriteTracks(const VcdImage& image, uint8_t* buffer);
uint32_t VcdSearchSize(const VcdImage& image);
void VcdWriteSearch(const VcdImage& image, uint8_t* buffer);
uint32_t VcdScandataSize(const VcdImage& image);
void VcdWriteScandata(const VcdImage& image, uint8_t* buffer);
// The file system: directory records, path tables and volume descriptors.
int VcdWriteFileSystem(VcdImage& image);
