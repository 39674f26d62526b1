// Layout of the file-system area and the ISO 9660 file system with its
// CD-ROM XA attributes.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "vcd/VcdImage.h"
#include "vcd/VcdLayout.h"
#include "vcd/VcdUtil.h"

// Sector map

void VcdSectorMap::Set(uint32_t sector, bool used) {
    const std::size_t byte = sector / 8;
    if (byte >= m_bits.size())
        m_bits.resize((byte / 16 + 1) * 16, 0);
    if (used)
        m_bits[byte] |= static_cast<uint8_t>(1 << (sector % 8));
    else
        m_bits[byte] &= static_cast<uint8_t>(~(1 << (sector % 8)));
}

bool VcdSectorMap::IsUsed(uint32_t sector) const {
    const std::size_t byte = sector / 8;
    return byte < m_bits.size() && (m_bits[byte] >> (sector % 8)) & 1;
}

long VcdSectorMap::Allocate(long start, uint32_t count) {
    if (count == 0)
        count = 1;
    auto freeRun = [&](uint32_t s) {
        for (uint32_t i = 0; i < count; ++i)
            if (IsUsed(s + i))
                return false;
        return true;
    };
    if (start < 0) {
        start = 0;
        while (!freeRun(static_cast<uint32_t>(start)))
            ++start;
    } else if (!freeRun(static_cast<uint32_t>(start))) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i)
        Set(static_cast<uint32_t>(start) + i, true);
    return start;
}

void VcdSectorMap::Free(uint32_t start, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        Set(start + i, false);
}

long VcdSectorMap::Highest() const {
    for (std::size_t byte = m_bits.size(); byte-- > 0;)
        if (m_bits[byte])
            for (int bit = 7; bit >= 0; --bit)
                if ((m_bits[byte] >> bit) & 1)
                    return static_cast<long>(byte * 8 + bit);
    return -1;
}

// Buffers and tree

VcdImageBuffer* VcdLayout::Reserve(const std::string& name, long start, uint32_t count,
                                   uint8_t bits) {
    const long at = map.Allocate(start, count);
    if (at < 0) {
        VcdLog(VCD_LOG_ERROR, "sectors %ld..%ld for '%s' are taken", start, start + long(count) - 1,
               name.c_str());
        return nullptr;
    }
    auto b = std::make_unique<VcdImageBuffer>();
    b->name = name;
    b->start = static_cast<uint32_t>(at);
    b->count = count;
    b->data.assign(std::size_t(count) * 2048, 0);
    b->lastBits = bits;
    buffers.push_back(std::move(b));
    return buffers.back().get();
}

VcdImageBuffer* VcdLayout::Find(const std::string& name) const {
    for (const auto& b : buffers)
        if (b->name == name)
            return b.get();
    return nullptr;
}

const VcdImageBuffer* VcdLayout::At(uint32_t sector) const {
    for (const auto& b : buffers)
        if (sector >= b->start && sector < b->start + b->count)
            return b.get();
    return nullptr;
}

namespace {

VcdIsoNode* FindChild(VcdIsoNode* dir, const std::string& name) {
    for (std::size_t i = 0; i < dir->ChildCount(); ++i)
        if (dir->Child(i)->Data().name == name)
            return dir->Child(i);
    return nullptr;
}

VcdIsoNode* AddSorted(VcdIsoNode* dir, VcdIsoEntry e) {
    VcdIsoNode* n = dir->AddChild(std::move(e));
    dir->SortChildren([](const VcdIsoEntry& a, const VcdIsoEntry& b) { return a.name < b.name; });
    return n;
}

VcdIsoEntry DirectoryEntry(const std::string& name, int64_t time) {
    VcdIsoEntry e;
    e.directory = true;
    e.name = name;
    e.attributes = VCD_XA_DIRECTORY;
    e.time = time;
    return e;
}

}  // namespace

int VcdLayout::MakeDirectory(const std::string& path, int64_t time) {
    const std::vector<std::string> parts = VcdSplit(path, '/');
    if (parts.empty())
        return -1;
    VcdIsoNode* dir = tree.get();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        dir = FindChild(dir, parts[i]);
        if (!dir || !dir->Data().directory) {
            VcdLog(VCD_LOG_ERROR, "cannot make '%s': '%s' is not a directory", path.c_str(),
                   parts[i].c_str());
            return -1;
        }
    }
    if (FindChild(dir, parts.back())) {
        VcdLog(VCD_LOG_ERROR, "cannot make directory '%s': the name exists", path.c_str());
        return -1;
    }
    AddSorted(dir, DirectoryEntry(parts.back(), time));
    return 0;
}

int VcdLayout::MakeFile(const std::string& path, uint32_t start, uint32_t size, bool form2,
                        uint8_t fileNumber, int64_t time) {
    const std::vector<std::string> parts = VcdSplit(path, '/');
    if (parts.empty())
        return -1;
    VcdIsoNode* dir = tree.get();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        VcdIsoNode* next = FindChild(dir, parts[i]);
        if (!next)
            next = AddSorted(dir, DirectoryEntry(parts[i], dir->Data().time));
        if (!next->Data().directory) {
            VcdLog(VCD_LOG_ERROR, "cannot make '%s': '%s' is a file", path.c_str(),
                   parts[i].c_str());
            return -1;
        }
        dir = next;
    }
    if (FindChild(dir, parts.back())) {
        VcdLog(VCD_LOG_ERROR, "cannot make file '%s': the name exists", path.c_str());
        return -1;
    }
    VcdIsoEntry e;
    e.name = parts.back();
    e.version = 1;
    e.attributes = form2 ? VCD_XA_FORM2 : VCD_XA_FORM1;
    e.fileNumber = fileNumber;
    e.start = start;
    e.size = size;
    e.time = time;
    AddSorted(dir, std::move(e));
    return 0;
}

// Output

namespace {

uint32_t Sectors(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + 2047) / 2048);
}

std::string RecordName(const VcdIsoEntry& e) {
    return e.directory ? e.name : VcdVersionedName(e.name, e.version);
}

uint32_t RecordSize(std::size_t nameLength) {
    return static_cast<uint32_t>(33 + nameLength + (nameLength % 2 == 0 ? 1 : 0) + 14);
}

// Bytes of a directory's records in whole sectors, no record crossing a sector.
uint32_t DirectorySize(VcdIsoNode& dir) {
    uint32_t used = 2 * RecordSize(1);
    for (std::size_t i = 0; i < dir.ChildCount(); ++i) {
        const uint32_t r = RecordSize(RecordName(dir.Child(i)->Data()).size());
        if (used % 2048 + r > 2048)
            used = (used + 2047) / 2048 * 2048;
        used += r;
    }
    return Sectors(used) * 2048;
}

int AddFiles(VcdImage& image, VcdLayout& L, int64_t now) {
    const bool svcd = image.Cap(VCD_CAP_SVCD_FILES);
    const bool pbc = VcdPbcPresent(image);
    int r = L.MakeDirectory("EXT", now);
    if (!svcd) {
        r |= L.MakeDirectory("MPEGAV", now);
        r |= L.MakeDirectory("VCD", now);
        if (!image.m_segments.empty())
            r |= L.MakeDirectory("SEGMENT", now);
    } else {
        r |= L.MakeDirectory(image.m_svcdMpegav ? "MPEGAV" : "MPEG2", now);
        if (!image.m_segments.empty())
            r |= L.MakeDirectory("SEGMENT", now);
        r |= L.MakeDirectory("SVCD", now);
    }
    auto control = [&](const char* path, const char* buffer, uint32_t size, uint8_t fn) {
        const VcdImageBuffer* b = L.Find(buffer);
        r |= b ? L.MakeFile(path, b->start, size, false, fn, now) : -1;
    };
    const char* dir = svcd ? "SVCD/" : "VCD/";
    const char* ext = svcd ? ".SVD" : ".VCD";
    control((std::string(dir) + "ENTRIES" + ext).c_str(), "entries", 2048, 0);
    control((std::string(dir) + "INFO" + ext).c_str(), "info", 2048, 0);
    if (pbc) {
        control((std::string(dir) + "LOT" + ext).c_str(), "lot", 65536, 0);
        control((std::string(dir) + "PSD" + ext).c_str(), "psd", image.m_psdSize, 0);
    }
    if (svcd) {
        control("SVCD/SEARCH.DAT", "search", VcdSearchSize(image), 0);
        control("SVCD/TRACKS.SVD", "tracks", 2048, 0);
    }
    uint32_t unit = 1;
    char name[64];
    for (const VcdSegment& s : image.m_segments) {
        std::snprintf(name, sizeof name, svcd ? "SEGMENT/ITEM%4.4u.MPG" : "SEGMENT/ITEM%4.4u.DAT",
                      unit);
        r |= L.MakeFile(name, s.start, s.source->Info().packets * 2048, true, svcd ? 0 : 1, now);
        unit += s.count;
    }
    if (image.Cap(VCD_CAP_PBC_EXT) && pbc) {
        control("EXT/PSD_X.VCD", "psd_x", image.m_psdXSize, 1);
        control("EXT/LOT_X.VCD", "lot_x", 65536, 1);
    }
    if (svcd)
        control("EXT/SCANDATA.DAT", "scandata", VcdScandataSize(image), 0);
    for (const std::string& d : image.m_extraDirs)
        r |= L.MakeDirectory(d, now);
    for (const VcdExtraFile& f : image.m_extraFiles) {
        const uint64_t size = f.rawForm2 ? f.size / 2336 * 2048 : f.size;
        r |= L.MakeFile(f.path, f.start, static_cast<uint32_t>(size), f.rawForm2, 1, f.time);
    }
    for (std::size_t i = 0; i < image.m_sequences.size(); ++i) {
        const VcdSequence& s = image.m_sequences[i];
        const unsigned number = static_cast<unsigned>(i + 1);
        uint8_t fn = static_cast<uint8_t>(number);
        if (image.m_type == VCD_TYPE_VCD10) {
            std::snprintf(name, sizeof name, "MPEGAV/MUSIC%2.2u.DAT", number);
        } else if (!svcd) {
            std::snprintf(name, sizeof name, "MPEGAV/AVSEQ%2.2u.DAT", number);
        } else if (image.m_svcdMpegav) {
            std::snprintf(name, sizeof name, "MPEGAV/AVSEQ%2.2u.MPG", number);
        } else {
            std::snprintf(name, sizeof name, "MPEG2/AVSEQ%2.2u.MPG", number);
            fn = 0;
        }
        const uint32_t sectors = image.m_frontMargin + s.source->Info().packets + s.rearMargin;
        r |= L.MakeFile(name, image.m_fsSize + s.relativeStart, sectors * 2048, true, fn, now);
    }
    return r ? -1 : 0;
}

}  // namespace

long VcdImage::BeginOutput() {
    m_sectorsWritten = 0;
    m_track = 1;
    m_lastReport = 0;
    m_layout = std::make_unique<VcdLayout>();
    VcdLayout& L = *m_layout;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    L.tree = std::make_unique<VcdIsoNode>(DirectoryEntry("", now));

    VcdPbcSizeAndPlace(*this);
    const bool pbc = VcdPbcPresent(*this);
    const bool svcd = Cap(VCD_CAP_SVCD_FILES);

    // Algorithm of the file-system area: fixed places first, then what follows.
    bool ok = L.map.Allocate(0, 16) >= 0 && L.map.Allocate(75, 75) >= 0;
    ok = ok && L.Reserve("pvd", 16, 1, 0x01) && L.Reserve("evd", 17, 1, 0x81);
    ok = ok && L.map.Allocate(18, 57) >= 0;
    ok = ok && L.Reserve("info", 150, 1, 0x80) && L.Reserve("entries", 151, 1, 0x80);
    if (ok && pbc)
        ok = L.Reserve("lot", 152, 32, 0x80) && L.Reserve("psd", 184, Sectors(m_psdSize), 0x80);
    if (ok && svcd)
        ok = L.Reserve("tracks", -1, 1, 0x80) &&
             L.Reserve("search", -1, Sectors(VcdSearchSize(*this)), 0x80);
    if (!ok)
        return -1;
    m_infoAreaEnd = static_cast<uint32_t>((L.map.Highest() + 1 + 74) / 75 * 75);
    for (uint32_t s = 0; s < m_infoAreaEnd; ++s)
        L.map.Allocate(s, 1);
    for (VcdSegment& s : m_segments)
        s.start = static_cast<uint32_t>(L.map.Allocate(-1, s.count * 150));
    m_extensionStart = static_cast<uint32_t>(L.map.Highest() + 1);
    if (svcd && !L.Reserve("scandata", -1, Sectors(VcdScandataSize(*this)), 0x80))
        return -1;
    if (Cap(VCD_CAP_PBC_EXT) && pbc &&
        !(L.Reserve("lot_x", -1, 32, 0x80) && L.Reserve("psd_x", -1, Sectors(m_psdXSize), 0x80)))
        return -1;
    m_extraFileStart = static_cast<uint32_t>(L.map.Highest() + 1);
    for (VcdExtraFile& f : m_extraFiles)
        f.start =
            f.sectors ? static_cast<uint32_t>(L.map.Allocate(-1, f.sectors)) : m_extraFileStart;
    m_fsSize = std::max<uint32_t>(static_cast<uint32_t>(L.map.Highest() + 1), 300);

    const long size = long(m_sequenceSpace) + long(m_fsSize) + long(m_leadoutPause);
    if (size > 449850) {
        VcdLog(VCD_LOG_ERROR, "the image needs %ld sectors, more than a disc holds (449850)", size);
        return -1;
    }

    // The file system.
    if (AddFiles(*this, L, now) != 0)
        return -1;
    uint32_t total = 0;
    L.tree->VisitDepthFirst([&](VcdIsoNode& n) {
        if (n.Data().directory) {
            n.Data().size = DirectorySize(n);
            total += n.Data().size / 2048;
        }
        return true;
    });
    // Sectors 75..149 are taken on every image, so the directories, the two
    // path tables and the descriptors before them must all fit below 75.
    if (18 + 2 + total >= 75) {
        VcdLog(VCD_LOG_ERROR, "the directories need %u sectors, more than the 55 there are", total);
        return -1;
    }
    L.directorySectors = total;
    L.map.Free(18, total + 2);
    if (!L.Reserve("dir", 18, total, 0x81) || !L.Reserve("ptl", 18 + total, 1, 0x81) ||
        !L.Reserve("ptm", 19 + total, 1, 0x81))
        return -1;
    return size;
}

void VcdImage::EndOutput() {
    m_layout.reset();
}

namespace {

void RecordTime(uint8_t* out, int64_t t) {
    if (t == 0)
        t = static_cast<int64_t>(std::time(nullptr));
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm;
    gmtime_r(&tt, &tm);
    out[0] = static_cast<uint8_t>(tm.tm_year);
    out[1] = static_cast<uint8_t>(tm.tm_mon + 1);
    out[2] = static_cast<uint8_t>(tm.tm_mday);
    out[3] = static_cast<uint8_t>(tm.tm_hour);
    out[4] = static_cast<uint8_t>(tm.tm_min);
    out[5] = static_cast<uint8_t>(tm.tm_sec);
    out[6] = 0;
}

// A directory record with its XA field; its length.
uint32_t PutRecord(uint8_t* r, const std::string& name, uint32_t extent, uint32_t size, bool dir,
                   int64_t time, uint16_t attributes, uint8_t fileNumber) {
    const uint32_t len = RecordSize(name.size());
    std::memset(r, 0, len);
    r[0] = static_cast<uint8_t>(len);
    VcdBoth32(r + 2, extent);
    VcdBoth32(r + 10, size);
    RecordTime(r + 18, time);
    r[25] = dir ? 2 : 0;
    VcdBoth16(r + 28, 1);
    r[32] = static_cast<uint8_t>(name.size());
    std::memcpy(r + 33, name.data(), name.size());
    uint8_t* xa = r + len - 14;
    VcdPutBE16(xa + 4, attributes);
    xa[6] = 'X';
    xa[7] = 'A';
    xa[8] = fileNumber;
    return len;
}

// Appends a record to a directory's extent, never across a sector.
void Append(uint8_t* dirData, uint32_t dirStart, VcdIsoEntry& dir, const std::string& name,
            uint32_t extent, uint32_t size, bool isDir, int64_t time, uint16_t attributes,
            uint8_t fileNumber) {
    const uint32_t len = RecordSize(name.size());
    if (dir.used % 2048 + len > 2048)
        dir.used = (dir.used + 2047) / 2048 * 2048;
    uint8_t* at = dirData + std::size_t(dir.start - dirStart) * 2048 + dir.used;
    dir.used += PutRecord(at, name, extent, size, isDir, time, attributes, fileNumber);
}

void DigitTime(uint8_t* out, std::time_t t) {
    std::tm tm;
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d%2.2d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
    std::memcpy(out, text, 16);
    out[16] = 0;
}

}  // namespace

int VcdWriteFileSystem(VcdImage& image) {
    VcdLayout& L = *image.m_layout;
    VcdImageBuffer* dir = L.Find("dir");
    VcdImageBuffer* ptl = L.Find("ptl");
    VcdImageBuffer* ptm = L.Find("ptm");
    VcdImageBuffer* pvd = L.Find("pvd");
    VcdImageBuffer* evd = L.Find("evd");
    if (!dir || !ptl || !ptm || !pvd || !evd)
        return -1;

    // Extents: each directory, then its subdirectories, each with its own subtree.
    uint32_t next = dir->start;
    L.tree->VisitDepthFirst([&](VcdIsoNode& n) {
        if (n.Data().directory) {
            n.Data().start = next;
            n.Data().used = 0;
            next += n.Data().size / 2048;
        }
        return true;
    });
    std::fill(dir->data.begin(), dir->data.end(), 0);
    L.tree->VisitDepthFirst([&](VcdIsoNode& n) {
        VcdIsoEntry& e = n.Data();
        if (!n.IsRoot()) {
            VcdIsoEntry& p = n.Parent()->Data();
            Append(dir->data.data(), dir->start, p, RecordName(e), e.start, e.size, e.directory,
                   e.time, e.attributes, e.fileNumber);
        }
        if (e.directory) {
            const VcdIsoEntry& parent = n.IsRoot() ? e : n.Parent()->Data();
            Append(dir->data.data(), dir->start, e, std::string(1, '\0'), e.start, e.size, true,
                   e.time, e.attributes, 0);
            Append(dir->data.data(), dir->start, e, std::string(1, '\1'), parent.start, parent.size,
                   true, parent.time, e.attributes, 0);
        }
        return true;
    });

    // Path tables, breadth first, children in name order.
    std::vector<VcdIsoNode*> order;
    L.tree->VisitBreadthFirst([&](VcdIsoNode& n) {
        if (n.Data().directory)
            order.push_back(&n);
        return true;
    });
    std::fill(ptl->data.begin(), ptl->data.end(), 0);
    std::fill(ptm->data.begin(), ptm->data.end(), 0);
    uint32_t pos = 0;
    for (VcdIsoNode* n : order) {
        const std::string name = n->IsRoot() ? std::string(1, '\0') : n->Data().name;
        uint16_t parent = 1;
        if (!n->IsRoot())
            parent = static_cast<uint16_t>(std::find(order.begin(), order.end(), n->Parent()) -
                                           order.begin() + 1);
        const uint32_t len = 8 + static_cast<uint32_t>(name.size()) + (name.size() % 2);
        if (pos + len > 2048) {
            VcdLog(VCD_LOG_ERROR, "the path table does not fit one sector");
            return -1;
        }
        uint8_t* l = ptl->data.data() + pos;
        uint8_t* m = ptm->data.data() + pos;
        l[0] = m[0] = static_cast<uint8_t>(name.size());
        VcdPutLE32(l + 2, n->Data().start);
        VcdPutBE32(m + 2, n->Data().start);
        l[6] = static_cast<uint8_t>(parent);
        l[7] = static_cast<uint8_t>(parent >> 8);
        VcdPutBE16(m + 6, parent);
        std::memcpy(l + 8, name.data(), name.size());
        std::memcpy(m + 8, name.data(), name.size());
        pos += len;
    }
    L.pathTableSize = pos;

    // Primary volume descriptor and terminator.
    uint8_t* p = pvd->data.data();
    std::memset(p, 0, 2048);
    p[0] = 1;
    std::memcpy(p + 1, "CD001", 5);
    p[6] = 1;
    VcdCopyField(p + 8, "CD-RTOS CD-BRIDGE", 32);
    VcdCopyField(p + 40, image.m_volumeLabel, 32);
    VcdBoth32(p + 80, image.m_fsSize);
    VcdBoth16(p + 120, 1);
    VcdBoth16(p + 124, 1);
    VcdBoth16(p + 128, 2048);
    VcdBoth32(p + 132, L.pathTableSize);
    VcdPutLE32(p + 140, ptl->start);
    VcdPutBE32(p + 148, ptm->start);
    std::memcpy(p + 156, dir->data.data(), 34);
    p[156] = 34;
    VcdCopyField(p + 190, "", 128);
    VcdCopyField(p + 318, image.m_publisher, 128);
    VcdCopyField(p + 446, "PIXVANE", 128);
    VcdCopyField(p + 574, image.m_applicationId, 128);
    VcdCopyField(p + 702, "", 37);
    VcdCopyField(p + 739, "", 37);
    VcdCopyField(p + 776, "", 37);
    const std::time_t now = std::time(nullptr);
    DigitTime(p + 813, now);
    DigitTime(p + 830, now);
    std::memset(p + 847, '0', 16);
    p[863] = 0;
    std::memset(p + 864, '0', 16);
    p[880] = 0;
    p[881] = 1;
    std::memcpy(p + 1024, "CD-XA001", 8);

    uint8_t* t = evd->data.data();
    std::memset(t, 0, 2048);
    t[0] = 255;
    std::memcpy(t + 1, "CD001", 5);
    t[6] = 1;
    return 0;
}
