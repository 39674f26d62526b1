/*
 * Gathers the contents of a Video CD or Super Video CD image and refuses what the chosen disc type
 * cannot hold. Create fixes the type, and Cap turns it into the capabilities that the other
 * methods test. Settings should come before content: AddSequence and AddSegment scan with the
 * flags in force at the time, and AddSequence also works the current pregap and margins into each
 * track's position. An item is stored only once its checks have passed, and sequences, entries,
 * segments and lists share one set of ids. The Find methods, PlayItemNumber and IdKind resolve
 * those ids against what has been stored.
 */
#include "vcd/VcdImage.h"

#include <algorithm>
#include <charconv>

#include "vcd/VcdLayout.h"
#include "vcd/VcdUtil.h"

// Cap reads m_type, which the initializer list has already set. Types without the track margin
// capability keep the members' initial margins.
VcdImage::VcdImage(int type) : m_type(type) {
    if (Cap(VCD_CAP_TRACK_MARGINS)) {
        m_frontMargin = 30;
        m_rearMargin = 45;
    }
}

VcdImage::~VcdImage() = default;

// Returns null for a type outside the known range, so the rest of the class can count on a valid
// m_type.
std::unique_ptr<VcdImage> VcdImage::Create(int type) {
    if (type < VCD_TYPE_VCD10 || type > VCD_TYPE_HQVCD) {
        VcdLog(VCD_LOG_ERROR, "unknown image type %d", type);
        return nullptr;
    }
    return std::unique_ptr<VcdImage>(new VcdImage(type));
}

// The range tests depend on the numeric order of the type constants: VCD_TYPE_VCD10 must stay the
// lowest, VCD_TYPE_HQVCD the highest, and the types with playback control must run from
// VCD_TYPE_VCD20 upwards. A new type placed elsewhere would silently gain or lose capabilities.
// Unknown capabilities give false.
bool VcdImage::Cap(int capability) const {
    const bool valid = m_type >= VCD_TYPE_VCD10 && m_type <= VCD_TYPE_HQVCD;
    const bool mpeg2 = m_type == VCD_TYPE_SVCD || m_type == VCD_TYPE_HQVCD;
    const bool pbc = m_type >= VCD_TYPE_VCD20 && valid;
    switch (capability) {
        case VCD_CAP_VALID:
            return valid;
        case VCD_CAP_MPEG1:
        case VCD_CAP_TRACK_MARGINS:
            return valid && !mpeg2;
        case VCD_CAP_MPEG2:
        case VCD_CAP_SVCD_FILES:
            return mpeg2;
        case VCD_CAP_PBC:
        case VCD_CAP_PAL_FLAGS:
            return pbc;
        case VCD_CAP_PBC_EXT:
            return m_type == VCD_TYPE_VCD20;
        default:
            return false;
    }
}

int VcdImage::SetNumber(int param, long value) {
    auto atMost = [](long v, long hi) { return v > hi ? hi : v; };
    switch (param) {
        case VCD_PARAM_VOLUME_COUNT:
            m_volumeCount = static_cast<int>(std::clamp(value, 1L, 65535L));
            break;
        case VCD_PARAM_VOLUME_NUMBER:
            m_volumeNumber = static_cast<int>(atMost(value, 65534));
            break;
        case VCD_PARAM_RESTRICTION:
            m_restriction = static_cast<int>(atMost(value, 3));
            break;
        // Shares m_leadoutPause with the VCD_PARAM_LEADOUT_PAUSE flag in SetFlag, so whichever is
        // set last wins.
        case VCD_PARAM_LEADOUT_SECTORS:
            m_leadoutPause = static_cast<uint32_t>(std::clamp(value, 0L, 300L));
            break;
        // Out-of-range values are pulled to the nearest limit, not refused: a pregap of 0 becomes
        // 1 and one of 500 becomes 300. AddSequence uses the value at once, so a later change does
        // not move the tracks already added.
        case VCD_PARAM_PREGAP:
            m_pregap = static_cast<uint32_t>(std::clamp(value, 1L, 300L));
            break;
        case VCD_PARAM_FRONT_MARGIN:
            m_frontMargin = static_cast<uint32_t>(std::clamp(value, 0L, 150L));
            break;
        case VCD_PARAM_REAR_MARGIN:
            m_rearMargin = static_cast<uint32_t>(std::clamp(value, 0L, 150L));
            break;
        default:
            break;
    }
    return 0;
}

// A null text counts as empty. Longer text is cut, not refused, to the width of its field on disc:
// 32 for the volume label, 128 for publisher and application, and 16 for the album.
int VcdImage::SetText(int param, const char* text) {
    const std::string t = text ? text : "";
    switch (param) {
        case VCD_PARAM_VOLUME_LABEL:
            m_volumeLabel = t.substr(0, 32);
            break;
        case VCD_PARAM_PUBLISHER:
            m_publisher = t.substr(0, 128);
            break;
        case VCD_PARAM_ALBUM_ID:
            m_albumId = t.substr(0, 16);
            break;
        case VCD_PARAM_APPLICATION_ID:
            m_applicationId = t.substr(0, 128);
            break;
        default:
            break;
    }
    return 0;
}

// A case that accepts the flag returns at once; one that does not apply to this type breaks out of
// the switch to the log line at the end and leaves the members unchanged.
int VcdImage::SetFlag(int param, int on) {
    const bool f = on != 0;
    switch (param) {
        case VCD_PARAM_NEXT_VOL_LID2:
            m_nextVolLid2 = f;
            return 0;
        case VCD_PARAM_NEXT_VOL_SEQ2:
            m_nextVolSeq2 = f;
            return 0;
        case VCD_PARAM_SVCD_MPEGAV:
        case VCD_PARAM_SVCD_ENTRYSVD:
        case VCD_PARAM_SVCD_TRACKS_ALT:
            if (m_type != VCD_TYPE_SVCD)
                break;
            (param == VCD_PARAM_SVCD_MPEGAV     ? m_svcdMpegav
             : param == VCD_PARAM_SVCD_ENTRYSVD ? m_svcdEntrySvd
                                                : m_svcdTracksAlt) = f;
            return 0;
        // Wider than the three flags above: it goes by capability, so an HQ-VCD accepts it too. It
        // must be set before the streams are added, because it is passed to their Scan.
        case VCD_PARAM_UPDATE_SCAN_OFFSETS:
            if (!Cap(VCD_CAP_SVCD_FILES))
                break;
            m_updateScanOffsets = f;
            return 0;
        case VCD_PARAM_RELAXED_APS:
            m_relaxedAps = f;
            return 0;
        // On means 150 sectors, which is 2 seconds at 75 sectors a second.
        case VCD_PARAM_LEADOUT_PAUSE:
            m_leadoutPause = f ? 150 : 0;
            return 0;
        default:
            break;
    }
    VcdLog(VCD_LOG_ERROR, "parameter %d cannot be set on an image of type %d", param, m_type);
    return 0;
}

namespace {

// With minLen 0 an empty string passes, since all_of is true for an empty range; the file
// extension check relies on that.
bool IsDName(const std::string& s, std::size_t minLen, std::size_t maxLen) {
    return s.size() >= minLen && s.size() <= maxLen &&
           std::all_of(s.begin(), s.end(), [](char c) { return VcdIsDChar(c); });
}

}  // namespace

// Checks the upper-cased path, so lower-case input is accepted; callers must upper-case it
// themselves before storing it.
bool VcdIsValidDirectoryPath(const std::string& raw) {
    const std::string path = VcdUpper(raw);
    if (path.empty() || path.size() > 255 || path[0] == '/' || path[0] == '.')
        return false;
    std::size_t start = 0;
    // Takes one part between slashes at a time. An empty part fails the minimum length of 1, which
    // refuses both "A//B" and "A/". For the last part slash is npos, and substr then takes the
    // rest of the string.
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash - start);
        if (!IsDName(part, 1, 8))
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

// The part before the last slash must be a valid directory path and the rest an 8.3 name. "/A.TXT"
// is refused because its directory part is empty.
bool VcdIsValidFilePath(const std::string& raw) {
    const std::string path = VcdUpper(raw);
    if (path.size() > 249)
        return false;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && !VcdIsValidDirectoryPath(path.substr(0, slash)))
        return false;
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Exactly one dot is required, though nothing need follow it: "README." passes, while "README"
    // and "A.B.C" do not.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos || name.find('.', dot + 1) != std::string::npos)
        return false;
    return IsDName(name.substr(0, dot), 1, 8) && IsDName(name.substr(dot + 1), 0, 3);
}

// Returns 0 on success and 1 on refusal. Duplicates are compared after upper-casing, so "ext" and
// "EXT" are the same directory.
int VcdImage::AddExtraDirectory(const std::string& isoPath) {
    if (!VcdIsValidDirectoryPath(isoPath)) {
        VcdLog(VCD_LOG_ERROR, "invalid directory name '%s'", isoPath.c_str());
        return 1;
    }
    const std::string path = VcdUpper(isoPath);
    if (std::find(m_extraDirs.begin(), m_extraDirs.end(), path) != m_extraDirs.end()) {
        VcdLog(VCD_LOG_ERROR, "directory '%s' added twice", path.c_str());
        return 1;
    }
    m_extraDirs.push_back(path);
    // Sorted order puts a parent before its children, as "A" is a prefix of "A/B" and compares
    // lower.
    std::stable_sort(m_extraDirs.begin(), m_extraDirs.end());
    return 0;
}

// Takes over the source even when it refuses the file; the source is then destroyed on return.
int VcdImage::AddExtraFile(const std::string& isoPath, std::unique_ptr<VcdSourceStream> source,
                           bool rawForm2) {
    if (!source)
        return 1;
    const long long size = source->Size();
    const int64_t time = source->Time();
    // Size and time are read while the source is in use, then it is closed, so that added files do
    // not all stay open together.
    source->Close();
    if (size < 0)
        return 1;
    // A raw unit is a sector without its sync and header: 2352 - 16 = 2336 bytes. The zero test is
    // needed because 0 % 2336 is 0 and would pass as whole.
    if (rawForm2 && (size == 0 || size % 2336 != 0)) {
        VcdLog(VCD_LOG_ERROR, "raw form 2 file '%s' is not a whole number of 2336-byte units",
               isoPath.c_str());
        return 1;
    }
    if (!VcdIsValidFilePath(isoPath)) {
        VcdLog(VCD_LOG_ERROR, "invalid file name '%s'", isoPath.c_str());
        return 1;
    }
    const std::string path = VcdUpper(isoPath);
    for (const VcdExtraFile& f : m_extraFiles)
        if (f.path == path) {
            VcdLog(VCD_LOG_ERROR, "file '%s' added twice", path.c_str());
            return 1;
        }
    VcdExtraFile f;
    f.path = path;
    f.source = std::move(source);
    f.rawForm2 = rawForm2;
    f.size = static_cast<uint64_t>(size);
    // Ordinary files round up to 2048-byte sectors: 2048 bytes take 1, 2049 take 2 and an empty
    // file takes 0. Raw files divide exactly, as checked above.
    f.sectors =
        rawForm2 ? static_cast<uint32_t>(size / 2336) : static_cast<uint32_t>((size + 2047) / 2048);
    f.time = time;
    m_extraFiles.push_back(std::move(f));
    return 0;
}

// Searches every kind of item together, because PlayItemNumber and IdKind get a bare id and could
// not tell two items of the same name apart.
bool VcdImage::IdInUse(const std::string& id) const {
    for (const VcdSequence& s : m_sequences)
        if (s.id == id || s.entryId == id)
            return true;
    for (const VcdSegment& s : m_segments)
        if (s.id == id)
            return true;
    for (const auto& l : m_pbc)
        if (l->id == id)
            return true;
    return false;
}

// Returns the zero-based index of the new sequence, or -1 if it is refused. Both ids may be null.
// The image is not changed until all checks have passed, so a refusal leaves the earlier tracks
// and positions as they were.
int VcdImage::AddSequence(std::unique_ptr<VcdMpegSource> source, const char* id,
                          const char* entryId) {
    if (!source)
        return -1;
    // Play items 2..99 are the tracks; a 99th would take the first entry's
    // number, and the cue sheet and control files have no room for it.
    if (m_sequences.size() >= kVcdMaxSequences) {
        VcdLog(VCD_LOG_ERROR, "sequence '%s' refused: an image holds at most %u tracks",
               id ? id : "", kVcdMaxSequences);
        return -1;
    }
    // The last test compares the two new ids with each other; IdInUse cannot catch that clash,
    // since neither is stored yet.
    if ((id && IdInUse(id)) || (entryId && IdInUse(entryId)) ||
        (id && entryId && std::string(id) == entryId)) {
        VcdLog(VCD_LOG_ERROR, "sequence id '%s' or entry id '%s' is already in use", id ? id : "",
               entryId ? entryId : "");
        return -1;
    }
    // Scan must run before Info is used here and in StreamFault.
    if (source->Scan(!m_relaxedAps, m_updateScanOffsets) != 0 || source->Info().packets == 0) {
        VcdLog(VCD_LOG_ERROR, "sequence '%s' holds no MPEG packets", id ? id : "");
        return -1;
    }
    if (const std::string fault = StreamFault(source->Info()); !fault.empty()) {
        VcdLog(VCD_LOG_ERROR, "sequence '%s' refused: %s", id ? id : "", fault.c_str());
        return -1;
    }
    VcdSequence s;
    s.source = std::move(source);
    if (id)
        s.id = id;
    if (entryId)
        s.entryId = entryId;
    // The start lies after the pregap but before the front margin. With a pregap of 150, margins
    // of 30 and 45 and 1000 packets, a track added at space 0 starts at 150 and moves the space on
    // to 1225, so the next one starts at 1375.
    s.relativeStart = m_sequenceSpace + m_pregap;
    // A track under 4 seconds makes the image unburnable: the rear margin
    // grows to make up the rest.
    const uint32_t packets = s.source->Info().packets;
    s.rearMargin = m_rearMargin;
    // The subtraction cannot wrap: when the sum is below the minimum, so are the front margin and
    // packets alone. For a minimum of 300, a front margin of 30 and 100 packets give a rear margin
    // of 170.
    if (m_frontMargin + packets + s.rearMargin < kVcdMinTrackSectors)
        s.rearMargin = kVcdMinTrackSectors - m_frontMargin - packets;
    m_sequenceSpace += m_pregap + m_frontMargin + packets + s.rearMargin;
    m_sequences.push_back(std::move(s));
    return static_cast<int>(m_sequences.size()) - 1;
}

// Returns 0 on success, not an index, and -1 on refusal. Unlike a sequence, a segment must have an
// id.
int VcdImage::AddSegment(std::unique_ptr<VcdMpegSource> source, const char* id) {
    if (!source)
        return -1;
    if (!Cap(VCD_CAP_PBC)) {
        VcdLog(VCD_LOG_ERROR, "segment play items need an image with playback control");
        return -1;
    }
    if (!id || IdInUse(id)) {
        VcdLog(VCD_LOG_ERROR, "segment id '%s' is missing or already in use", id ? id : "");
        return -1;
    }
    source->Scan(!m_relaxedAps, m_updateScanOffsets);
    const uint32_t packets = source->Info().packets;
    if (packets == 0) {
        VcdLog(VCD_LOG_ERROR, "segment '%s' holds no MPEG packets", id);
        return -1;
    }
    if (const std::string fault = StreamFault(source->Info()); !fault.empty()) {
        VcdLog(VCD_LOG_ERROR, "segment '%s' refused: %s", id, fault.c_str());
        return -1;
    }
    // Segments occupy whole units of 150 sectors, rounded up: 150 packets make 1 unit and 151 make
    // 2. The limit below counts these units, not segments, and keeps the item numbers from
    // PlayItemNumber within 1000 to 2979.
    const uint32_t count = (packets + 149) / 150;
    // INFO has room for 1980 units of segment content.
    if (SegmentUnits() + count > 1980) {
        VcdLog(VCD_LOG_ERROR, "segment '%s' does not fit: more than 1980 segment units", id);
        return -1;
    }
    VcdSegment s;
    s.source = std::move(source);
    s.id = id;
    s.count = count;
    m_segments.push_back(std::move(s));
    return 0;
}

// Only the list's own id is checked here; the ids it refers to are not, so lists may be added
// before the items they name.
int VcdImage::AddPbcList(std::unique_ptr<VcdPbcList> list) {
    if (!list)
        return -1;
    if (!Cap(VCD_CAP_PBC)) {
        VcdLog(VCD_LOG_ERROR, "playback control needs a VCD 2.0 or SVCD image");
        return -1;
    }
    if (IdInUse(list->id)) {
        VcdLog(VCD_LOG_ERROR, "list id '%s' is already in use", list->id.c_str());
        return -1;
    }
    m_pbc.push_back(std::move(list));
    return 0;
}

namespace {

// The article is part of the name, so that StreamFault can put it straight into a sentence. The
// default stands for HQ-VCD, the one valid type left.
const char* DiscName(int type) {
    switch (type) {
        case VCD_TYPE_VCD10:
            return "a VCD 1.0";
        case VCD_TYPE_VCD11:
            return "a VCD 1.1";
        case VCD_TYPE_VCD20:
            return "a VCD 2.0";
        case VCD_TYPE_SVCD:
            return "an SVCD";
        default:
            return "an HQ-VCD";
    }
}

// The tolerance is narrow enough to keep 30 apart from 29.97 and 24 apart from 23.976.
bool Near(double a, double b) {
    return a > b - 0.01 && a < b + 0.01;
}

std::string SizeText(const VcdVideoInfo& v) {
    return std::to_string(v.hsize) + "x" + std::to_string(v.vsize);
}

// to_chars ignores the locale, so the decimal sign is always a point, and it writes no terminator,
// which is why the string is built up to r.ptr. 30000/1001 gives "29.970 frames/s".
std::string RateText(double framesPerSecond) {
    char text[32];
    const auto r =
        std::to_chars(text, text + sizeof text, framesPerSecond, std::chars_format::fixed, 3);
    return std::string(text, r.ptr) + " frames/s";
}

}  // namespace

// Returns the first fault found as a phrase for the log, or an empty string if the stream fits the
// disc. It reads only the given info, so the source must have been scanned first. Streams not
// marked as seen are skipped.
std::string VcdImage::StreamFault(const VcdMpegInfo& info) const {
    const bool mpeg2 = Cap(VCD_CAP_MPEG2);
    const std::string disc = DiscName(m_type);
    const std::string holds =
        std::string(", which holds ") + (mpeg2 ? "MPEG-2" : "MPEG-1") + " streams only";
    if (info.version != 1 && info.version != 2)
        return "a stream without MPEG pack headers on " + disc + holds;
    if (info.version != (mpeg2 ? 2 : 1))
        return std::string("an ") + (info.version == 2 ? "MPEG-2" : "MPEG-1") + " stream on " +
               disc + holds;
    const VcdVideoInfo& motion = info.video[0];
    if (motion.seen) {
        const int w = motion.hsize, h = motion.vsize;
        const bool pal = Near(motion.frameRate, 25);
        const bool ntsc = Near(motion.frameRate, 30000.0 / 1001) ||
                          (!mpeg2 && Near(motion.frameRate, 24000.0 / 1001));
        // PAL sizes apply at 25 frames/s and NTSC sizes at any other rate, so the rate is reported
        // first if it is neither. On MPEG-2 discs the full heights go with widths 480 and 352, the
        // half heights with 352 only. On a VCD 2.0, 352x288 at 29.97 is refused for its size.
        const bool size = mpeg2
                              ? (w == 480 || w == 352) && (pal ? h == 576 || (w == 352 && h == 288)
                                                               : h == 480 || (w == 352 && h == 240))
                              : w == 352 && (pal ? h == 288 : h == 240);
        if (!pal && !ntsc)
            return "motion video at " + RateText(motion.frameRate) + " on " + disc;
        if (!size)
            return "motion video of " + SizeText(motion) + " at " + RateText(motion.frameRate) +
                   " on " + disc;
        // In bits per second; a stream exactly at the limit passes.
        const int64_t maxRate = mpeg2 ? 2778000 : 1152000;
        if (motion.bitRate > maxRate)
            return "motion video at " + std::to_string(motion.bitRate) + " bit/s on " + disc +
                   ", above its " + std::to_string(maxRate);
    }
    // Entry 0 is motion video, 1 the normal stills and 2 the high-resolution stills. Stills have
    // no rate check, so either TV system's height is accepted.
    for (int i = 1; i < 3; ++i) {
        const VcdVideoInfo& still = info.video[i];
        if (!still.seen)
            continue;
        const int w = still.hsize, h = still.vsize;
        const bool lines = h == 240 || h == 288 || h == 480 || h == 576;
        // A Video CD keeps normal and high resolution apart by stream; a Super
        // Video CD takes any still size on either.
        const bool size = mpeg2    ? lines && (w == 352 || w == 480 || w == 704)
                          : i == 2 ? w == 704 && (h == 480 || h == 576)
                                   : w == 352 && (h == 240 || h == 288);
        if (!size)
            return std::string(i == 2 ? "a high-resolution" : "a normal") + " still of " +
                   SizeText(still) + " on " + disc;
    }
    for (const VcdAudioInfo& a : info.audio) {
        if (!a.seen)
            continue;
        if (a.layer != 2 && !(mpeg2 && a.layer == 1))
            return "MPEG audio layer " + std::to_string(a.layer) + " on " + disc;
        if (a.samplingFrequency != 44100)
            return "audio at " + std::to_string(a.samplingFrequency) + " Hz on " + disc +
                   ", which plays 44100 Hz only";
    }
    return {};
}

uint32_t VcdImage::SegmentUnits() const {
    uint32_t n = 0;
    for (const VcdSegment& s : m_segments)
        n += s.count;
    return n;
}

// Null if there is no match. The pointer is to the stored element, which the image owns; do not
// keep it across a later AddSequence.
const VcdSequence* VcdImage::FindSequence(const std::string& id) const {
    for (const VcdSequence& s : m_sequences)
        if (s.id == id)
            return &s;
    return nullptr;
}

const VcdSequence* VcdImage::FindSequenceByEntry(const std::string& entryId) const {
    for (const VcdSequence& s : m_sequences)
        if (s.entryId == entryId)
            return &s;
    return nullptr;
}

const VcdSegment* VcdImage::FindSegment(const std::string& id) const {
    for (const VcdSegment& s : m_segments)
        if (s.id == id)
            return &s;
    return nullptr;
}

// The list sits behind its own unique_ptr, so the pointer stays valid while m_pbc grows.
const VcdPbcList* VcdImage::FindPbcList(const std::string& id) const {
    for (const auto& l : m_pbc)
        if (l->id == id)
            return l.get();
    return nullptr;
}

// Returns the number by which playback control refers to an item, or 0 if the id is unknown or
// names a list. Numbers follow the order of adding: the first sequence is 2 and its entry 100.
int VcdImage::PlayItemNumber(const std::string& id) const {
    for (std::size_t i = 0; i < m_sequences.size(); ++i)
        if (m_sequences[i].id == id)
            return 2 + static_cast<int>(i);
    // Every sequence has its default entry, named or not; further entries
    // are never made here.
    for (std::size_t i = 0; i < m_sequences.size(); ++i)
        if (m_sequences[i].entryId == id)
            return 100 + static_cast<int>(i);
    // A segment is numbered by its first unit, so its length shifts those after it: segments of 1,
    // 3 and 2 units get 1000, 1001 and 1004.
    uint32_t units = 0;
    for (const VcdSegment& s : m_segments) {
        if (s.id == id)
            return 1000 + static_cast<int>(units);
        units += s.count;
    }
    return 0;
}

// Works back from the number ranges, so these limits must stay in step with PlayItemNumber. Lists
// have no item number and are looked up only when it returns 0.
int VcdImage::IdKind(const std::string& id) const {
    const int n = PlayItemNumber(id);
    if (n >= 2 && n <= 99)
        return VCD_ID_TRACK;
    if (n >= 100 && n <= 599)
        return VCD_ID_ENTRY;
    if (n >= 600 && n <= 2979)
        return VCD_ID_SEGMENT;
    if (n == 0 && FindPbcList(id))
        return VCD_ID_LIST;
    return VCD_ID_NONE;
}
