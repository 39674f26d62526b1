// Layout of the file-system area and the ISO 9660 file system with its
// CD-ROM XA attributes.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "vcd/VcdFormat.h"
#include "vcd/VcdImage.h"
#include "vcd/VcdLayout.h"
#include "vcd/VcdUtil.h"

using namespace pixvane::vcd;

// Sector map

void VcdSectorMap::Set(uint32_t sector, bool used) {
    const std::size_t byte = sector / 8;
    // The map grows on demand in steps of 16 bytes, or 128 sectors, and has no upper limit of its
    // own. Sector 150 lies in byte 18, which grows an empty map to 32 bytes.
    if (byte >= m_bits.size())
        m_bits.resize((byte / 16 + 1) * 16, 0);
    if (used)
        m_bits[byte] |= static_cast<uint8_t>(1 << (sector % 8));
    else
        m_bits[byte] &= static_cast<uint8_t>(~(1 << (sector % 8)));
}

bool VcdSectorMap::IsUsed(uint32_t sector) const {
    const std::size_t byte = sector / 8;
    // Sectors past the stored bits count as free. This is why the search in Allocate comes to an
    // end: beyond the last set bit there is room for a run of whatever length.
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
    // A negative start searches upwards from sector 0, one sector at a time, so gaps between fixed
    // places are filled before new sectors at the end. BeginOutput marks such gaps as taken where
    // a run must begin at a boundary.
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

// Goes from the top bit down, so the first set bit found is the answer. Callers add 1 to get the
// first sector after everything placed, which also turns the -1 of an empty map into 0.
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
    // Buffers are held by pointer, so the address handed out stays good while later reservations
    // make the vector grow. It ends with the layout.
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

// Children are sorted by the bytes of their names after each insertion, and the directory records
// and path tables are written in that order. MakeFile goes on using the returned node after the
// sort, so SortChildren has to reorder the nodes without moving them in memory.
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

// The parents must exist already, since only the last part of the path is created: "A/B" needs "A"
// made first. MakeFile differs and creates missing parents on its way.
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

// The fixed part, the name padded to an odd length, the XA field.
uint32_t RecordSize(std::size_t nameLength) {
    // The fixed part is 33 bytes, so an odd name makes the sum even and the 14-byte XA field keeps
    // it even. A one-byte name gives 33 + 1 + 14 = 48, a name of 12 characters 33 + 12 + 1 + 14 =
    // 60.
    return static_cast<uint32_t>(sizeof(iso9660_dir) + nameLength + (nameLength % 2 == 0 ? 1 : 0) +
                                 sizeof(iso9660_xa));
}

// Bytes of a directory's records in whole sectors, no record crossing a sector.
uint32_t DirectorySize(VcdIsoNode& dir) {
    // Starts with the two records of one-byte name, for the directory itself and its parent. From
    // there the packing must match Append step for step, because the extents are laid out from
    // this size before a record is written.
    uint32_t used = 2 * RecordSize(1);
    for (std::size_t i = 0; i < dir.ChildCount(); ++i) {
        const uint32_t r = RecordSize(RecordName(dir.Child(i)->Data()).size());
        if (used % 2048 + r > 2048)
            used = (used + 2047) / 2048 * 2048;
        used += r;
    }
    return Sectors(used) * 2048;
}

// Builds the tree from places already given out, so buffers, segments and extra files need their
// start sectors first. A failure is noted in r and the rest still runs, so one run can log more
// than the first clash of names.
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
    // A control file takes its start from the reserved buffer but its size from the caller, since
    // the contents need not fill the buffer's last sector. A buffer that was never reserved counts
    // as a failure.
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
        // Item files are numbered by unit, not by segment: two segments with counts of 2 and 1
        // become ITEM0001 and ITEM0003.
        unit += s.count;
    }
    if (image.Cap(VCD_CAP_PBC_EXT) && pbc) {
        control("EXT/PSD_X.VCD", "psd_x", image.m_psdXSize, 1);
        control("EXT/LOT_X.VCD", "lot_x", 65536, 1);
    }
    if (svcd)
        control("EXT/SCANDATA.DAT", "scandata", VcdScandataSize(image), 0);
    // Made in the order of registration, so an extra directory has to be registered after its
    // parent unless the parent is one of those made above. Repeating a name from above, such as
    // EXT, makes the output fail.
    for (const std::string& d : image.m_extraDirs)
        r |= L.MakeDirectory(d, now);
    for (const VcdExtraFile& f : image.m_extraFiles) {
        // Each 2336-byte unit fills one sector and is listed as 2048 bytes: a file of 23360 bytes
        // has 10 units and gets a size of 20480.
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
        // The file covers the track after its pregap, margins included. The limit checked in
        // BeginOutput keeps the product below within 32 bits: 449850 * 2048 is 921292800.
        const uint32_t sectors = image.m_frontMargin + s.source->Info().packets + s.rearMargin;
        r |= L.MakeFile(name, image.m_fsSize + s.relativeStart, sectors * 2048, true, fn, now);
    }
    return r ? -1 : 0;
}

}  // namespace

// The order of the steps matters: places are given out first, the tree is built from them, the
// directories are sized from the tree, and last their own sectors are reserved. A failure leaves
// m_layout half filled, so the writers may run only after a result other than -1.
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
    // Sectors 18..74 are held as one block until the size of the directories is known. Without
    // this the searching reservations below would land here.
    ok = ok && L.map.Allocate(18, 57) >= 0;
    ok = ok && L.Reserve("info", 150, 1, 0x80) && L.Reserve("entries", 151, 1, 0x80);
    if (ok && pbc)
        ok = L.Reserve("lot", 152, 32, 0x80) && L.Reserve("psd", 184, Sectors(m_psdSize), 0x80);
    // With everything below 152 taken, tracks lands right after psd, or at 152 when there is no
    // playback control, and search follows it.
    if (ok && svcd)
        ok = L.Reserve("tracks", -1, 1, 0x80) &&
             L.Reserve("search", -1, Sectors(VcdSearchSize(*this)), 0x80);
    if (!ok)
        return -1;
    // Rounds up to a multiple of 75. When the entries at 151 are the highest, 152 becomes 225;
    // when psd ends at 225, 226 becomes 300.
    m_infoAreaEnd = static_cast<uint32_t>((L.map.Highest() + 1 + 74) / 75 * 75);
    // Marks the gap up to the boundary as taken, so that the first segment begins at
    // m_infoAreaEnd. Allocate gives -1 for the sectors already in use, which is expected and
    // ignored here.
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
    // An empty extra file takes no sector and points at the start of the extra files. Allocate
    // would use up a sector for it, since it counts 0 as 1.
    for (VcdExtraFile& f : m_extraFiles)
        f.start =
            f.sectors ? static_cast<uint32_t>(L.map.Allocate(-1, f.sectors)) : m_extraFileStart;
    // The file system occupies a track of its own, so a small one is extended to the 300 sectors
    // that a track needs.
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
    // Gives back just what the directories and path tables need, so that the reservations at fixed
    // places succeed. With 5 directory sectors, dir is 18..22, ptl is 23 and ptm is 24, while
    // 25..74 stay marked.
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

void RecordTime(iso9660_dtime& out, int64_t t) {
    if (t == 0)
        t = static_cast<int64_t>(std::time(nullptr));
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm;
    gmtime_r(&tt, &tm);
    out.dt_year = static_cast<uint8_t>(tm.tm_year);
    out.dt_month = static_cast<uint8_t>(tm.tm_mon + 1);
    out.dt_day = static_cast<uint8_t>(tm.tm_mday);
    out.dt_hour = static_cast<uint8_t>(tm.tm_hour);
    out.dt_minute = static_cast<uint8_t>(tm.tm_min);
    out.dt_second = static_cast<uint8_t>(tm.tm_sec);
    out.dt_gmtoff = 0;
}

// A directory record with its XA field; its length.
uint32_t PutRecord(uint8_t* r, const std::string& name, uint32_t extent, uint32_t size, bool dir,
                   int64_t time, uint16_t attributes, uint8_t fileNumber) {
    const uint32_t len = RecordSize(name.size());
    std::memset(r, 0, len);
    iso9660_dir& d = LayoutAt<iso9660_dir>(r);
    d.length = static_cast<uint8_t>(len);
    d.extent = extent;
    d.size = size;
    RecordTime(d.recording_time, time);
    d.file_flags = dir ? ISO_DIRECTORY : 0;
    d.volume_sequence_number = 1;
    d.filename_len = static_cast<uint8_t>(name.size());
    std::memcpy(r + sizeof d, name.data(), name.size());
    // The XA field is placed from the end of the record, so it falls behind the padding byte of an
    // even name and directly behind an odd one.
    iso9660_xa& xa = LayoutAt<iso9660_xa>(r + len - sizeof(iso9660_xa));
    xa.attributes = attributes;
    std::memcpy(xa.signature, "XA", 2);
    xa.filenum = fileNumber;
    return len;
}

// Appends a record to a directory's extent, never across a sector.
void Append(uint8_t* dirData, uint32_t dirStart, VcdIsoEntry& dir, const std::string& name,
            uint32_t extent, uint32_t size, bool isDir, int64_t time, uint16_t attributes,
            uint8_t fileNumber) {
    const uint32_t len = RecordSize(name.size());
    // The bytes skipped at the end of a sector stay zero from the clearing of the buffer, and a
    // zero length byte there tells a reader to go on with the next sector.
    if (dir.used % 2048 + len > 2048)
        dir.used = (dir.used + 2047) / 2048 * 2048;
    uint8_t* at = dirData + std::size_t(dir.start - dirStart) * 2048 + dir.used;
    dir.used += PutRecord(at, name, extent, size, isDir, time, attributes, fileNumber);
}

void DigitTime(iso9660_ltime& out, std::time_t t) {
    std::tm tm;
    gmtime_r(&t, &tm);
    char text[96];
    // Four digits of the year and six pairs make 16 characters, the last pair being hundredths of
    // a second. The copy takes only the size of the field and so leaves out the closing null.
    std::snprintf(text, sizeof text, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d%2.2d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
    std::memcpy(out.lt_digits, text, sizeof out.lt_digits);
    out.lt_gmtoff = 0;
}

}  // namespace

// Fills the five buffers from the tree that BeginOutput built, so it needs a layout that was
// completed. It can run again on the same layout, since the directory and table buffers and the
// used counters are cleared first.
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
    // This has to be a walk of its own: records hold the extent of a directory and that of its
    // parent, so all extents must be set before the first record is written.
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
        // A directory is visited before its children, so its own two records are in place before a
        // child appends to it. The root has no parent to be listed in.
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
        // A parent is given by its place in the table, counted from 1, and breadth-first order
        // puts it before its children. With the root, EXT and MPEGAV as 1, 2 and 3, a directory
        // inside EXT gets parent 2. The root names itself.
        if (!n->IsRoot())
            parent = static_cast<uint16_t>(std::find(order.begin(), order.end(), n->Parent()) -
                                           order.begin() + 1);
        // An odd name is followed by a zero byte: the 8 fixed bytes and EXT make 8 + 3 + 1 = 12,
        // and the root's entry takes 8 + 1 + 1 = 10.
        const uint32_t len =
            sizeof(iso_path_table_l) + static_cast<uint32_t>(name.size()) + (name.size() % 2);
        if (pos + len > 2048) {
            VcdLog(VCD_LOG_ERROR, "the path table does not fit one sector");
            return -1;
        }
        uint8_t* lBytes = ptl->data.data() + pos;
        uint8_t* mBytes = ptm->data.data() + pos;
        iso_path_table_l& l = LayoutAt<iso_path_table_l>(lBytes);
        iso_path_table_m& m = LayoutAt<iso_path_table_m>(mBytes);
        l.name_len = m.name_len = static_cast<uint8_t>(name.size());
        l.extent = n->Data().start;
        m.extent = n->Data().start;
        l.parent = parent;
        m.parent = parent;
        std::memcpy(lBytes + sizeof l, name.data(), name.size());
        std::memcpy(mBytes + sizeof m, name.data(), name.size());
        pos += len;
    }
    L.pathTableSize = pos;

    // Primary volume descriptor and terminator.
    uint8_t* p = pvd->data.data();
    std::memset(p, 0, 2048);
    iso9660_pvd& v = LayoutAt<iso9660_pvd>(p);
    auto text = [](char* field, const std::string& t, std::size_t n) {
        VcdCopyField(reinterpret_cast<uint8_t*>(field), t, n);
    };
    v.type = 1;
    std::memcpy(v.id, "CD001", sizeof v.id);
    v.version = 1;
    text(v.system_id, "CD-RTOS CD-BRIDGE", sizeof v.system_id);
    text(v.volume_id, image.m_volumeLabel, sizeof v.volume_id);
    // The volume ends with the file-system area, so the track files listed in MPEGAV or MPEG2 lie
    // past this size.
    v.volume_space_size = image.m_fsSize;
    v.volume_set_size = 1;
    v.volume_sequence_number = 1;
    v.logical_block_size = 2048;
    v.path_table_size = L.pathTableSize;
    v.type_l_path_table = ptl->start;
    v.type_m_path_table = ptm->start;
    // The root's own record, with the length of a record of one-byte name.
    std::memcpy(v.root_directory_record, dir->data.data(), sizeof v.root_directory_record);
    // The root's extent comes first in dir, so the copy above took its record for itself. It stops
    // after the one-byte name, at 34 bytes, and drops the XA field, so the length of 48 that came
    // along has to be replaced.
    v.root_directory_record[0] = sizeof v.root_directory_record;
    text(v.volume_set_id, "", sizeof v.volume_set_id);
    text(v.publisher_id, image.m_publisher, sizeof v.publisher_id);
    text(v.preparer_id, "PIXVANE", sizeof v.preparer_id);
    text(v.application_id, image.m_applicationId, sizeof v.application_id);
    text(v.copyright_file_id, "", sizeof v.copyright_file_id);
    text(v.abstract_file_id, "", sizeof v.abstract_file_id);
    text(v.bibliographic_file_id, "", sizeof v.bibliographic_file_id);
    const std::time_t now = std::time(nullptr);
    DigitTime(v.creation_date, now);
    DigitTime(v.modification_date, now);
    // Character zeros, not zero bytes, state that no date is given.
    std::memset(v.expiration_date.lt_digits, '0', sizeof v.expiration_date.lt_digits);
    std::memset(v.effective_date.lt_digits, '0', sizeof v.effective_date.lt_digits);
    v.file_structure_version = 1;
    std::memcpy(v.application_data + kXaSignatureByte, "CD-XA001", 8);

    iso9660_pvd& t = LayoutAt<iso9660_pvd>(evd->data.data());
    std::memset(&t, 0, sizeof t);
    t.type = 255;
    std::memcpy(t.id, "CD001", sizeof t.id);
    t.version = 1;
    return 0;
}
