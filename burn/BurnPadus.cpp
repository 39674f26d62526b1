/*
 * Burns disc images and DVD-Video folders and erases rewritable discs through a disc engine's
 * device manager. The burner owns the manager and the log, and its drives borrow both, so it has
 * to outlive them. On an opened drive a write checks the medium, reads the source through the
 * image reader, puts the source's tracks into the target's table of contents and hands reader and
 * target to the copy run. Cue sheets leave that path and go straight to the writer. One cancel
 * event per opening stops writes, while an erase given up by the host is kept and waited for
 * later.
 */
#include "burn/BurnPadus.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win/AsciiCase.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps speed samples and report intervals right when the system time is changed
// during a burn.
long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    // The length test comes first: for a name shorter than the tail the subtraction would wrap
    // around.
    const size_t n = std::strlen(tail);
    return s.size() >= n && pixvane::ascii::EqualsNoCase(s.substr(s.size() - n), tail);
}

// A medium state in which it can take data or be erased.
bool UsableState(int state) {
    // State 0, a blank medium, is left out on purpose here; MediumMatches tests for it separately.
    return state > 0 || state == -1 || state == -2;
}

// The medium types MediumMatches accepts for any kind other than 1.
const DWORD kDvdTypes[] = {0x300000, 0x300010, 0x308000, 0x308010,
                           0x380000, 0x3A0000, 0x3A0010, 0x3A0020};

}  // namespace

// ---------------------------------------------------------------- burner

CBurnPadus::CBurnPadus() : m_log(std::make_unique<CBurnPadusLog>()) {
    // The manager reports failure through ok, not by throwing. Dropping it then leaves a burner
    // that lists no drives.
    BOOL ok = FALSE;
    m_mgr = std::make_unique<CCdxDeviceMgr>(ok, -1, m_log.get(), 0, 0);
    if (!ok)
        m_mgr.reset();
}

CBurnPadus::~CBurnPadus() {
    // The manager was given the log's bare pointer, so it goes first.
    m_mgr.reset();
    m_log.reset();
}

// With no room to store (max of 0 or a null array) the result is the number of drives found, so a
// host can ask for the count, allocate, and call again. Otherwise it is the number stored, and the
// caller gives those drives back through FreeDrives.
int CBurnPadus::EnumDrives(IBurnDrive** out, int max) {
    if (m_mgr == nullptr)
        return 0;
    // Indices are collected first so that counting and filling go by the same filter.
    std::vector<int> listed;
    const int total = m_mgr->DeviceTot(0, m_log.get());
    for (int i = 0; i < total; ++i) {
        CCdxDeviceInfo info;
        if (m_mgr->DeviceGet(i, info, 0, m_log.get()) && info.m_group == -1 &&
            info.Writer(kCapRecorder) && info.m_type != kImageReaderType)
            listed.push_back(i);
    }
    if (max <= 0 || out == nullptr)
        return int(listed.size());
    int stored = 0;
    for (int index : listed) {
        if (stored == max)
            break;
        // The drive keeps the burner's own manager and log, not copies. It is itself a device
        // record, which the next call fills in.
        auto* drive = new CBurnPadusDrive(m_mgr.get(), m_log.get());
        m_mgr->DeviceGet(index, *drive, 0, m_log.get());
        out[stored++] = drive;
    }
    return stored;
}

void CBurnPadus::FreeDrives(IBurnDrive** drives, int n) {
    for (int i = 0; drives != nullptr && i < n; ++i)
        delete drives[i];
}

// ---------------------------------------------------------------- drive

void CBurnPadusDrive::GetName(char* buf, int len) {
    Name(buf, len, 1, 1);
}

int CBurnPadusDrive::GetMediaCaps() {
    // The bits match the kinds StartWrite takes: 1 for CD, 2 for DVD, so a drive that writes both
    // gives 3.
    return (Writer(kCapCd) ? 1 : 0) | (Writer(kCapDvd) ? 2 : 0);
}

BOOL CBurnPadusDrive::Open() {
    // Closing first waits out a held erase and drops the old event, so a cancel from the previous
    // opening does not carry over into this one.
    Close();
    m_cancelEvent = CdxCreateEvent();
    m_writer = m_mgr->CDWriterOpen({m_unit}, 1, 1, 16, m_log, m_cancelEvent);
    return m_writer != nullptr;
}

// Blocks without a time limit until an erase the host gave up on has ended. Its outcome is
// dropped, as Erase has already returned kBurnCancelled for it.
void CBurnPadusDrive::WaitForErase() {
    if (m_erase == nullptr)
        return;
    BOOL ended = FALSE, failed = FALSE;
    m_erase->Wait(INFINITE, ended, failed);
    m_erase.reset();
}

void CBurnPadusDrive::Close() {
    // Never close the writer under a running erase.
    WaitForErase();
    if (m_writer != nullptr)
        m_mgr->CDWriterClose(m_writer, m_log);
    m_writer = nullptr;
    // The writer was opened with this event, so the event is closed only after the writer.
    CdxCloseEvent(m_cancelEvent);
    m_cancelEvent = nullptr;
}

// Answers no while a held erase runs, instead of waiting for it. MediumMatches, IsBlank,
// IsErasable and Eject therefore fail at once in that time; StartWrite, Erase and IsReady wait for
// the erase before they ask.
bool CBurnPadusDrive::DescribeMedium(CCdxMedium& medium) {
    return m_writer != nullptr && m_erase == nullptr && m_writer->DescribeMedium(medium);
}

BOOL CBurnPadusDrive::IsReady() {
    if (m_writer == nullptr)
        return FALSE;
    // Can block for the rest of a full erase, so a host should not expect a quick answer after
    // cancelling one.
    WaitForErase();
    CCdxMedium medium;
    medium.SetIndex(0, 0);
    return m_writer->WaitForMedium(30000, medium, 0, 0) && m_writer->CheckMedium(medium, 0);
}

void CBurnPadusDrive::Eject(BOOL unlockFirst) {
    // Does nothing, and reports nothing, without an open writer, during a held erase or when no
    // medium is there.
    CCdxMedium medium;
    if (!DescribeMedium(medium) || !m_writer->WaitForMedium(0, medium, 0, 0))
        return;
    if (unlockFirst)
        m_writer->LockMedium(0, nullptr);
    m_writer->Eject(nullptr);
}

// Fills out from the end of the engine's list: with 4, 8, 16 in the list and a max of 2, out gets
// 16, 8. ReadBlankTarget relies on this order when it asks for a single speed.
int CBurnPadusDrive::GetSpeeds(int* out, int max) {
    if (m_writer == nullptr || out == nullptr || max <= 0)
        return 0;
    CCdxDeviceInfo cluster;
    m_writer->ClusterInfo(cluster, 0);
    // Any DVD ability, reading included, selects the DVD speed list.
    const BOOL dvd =
        cluster.Reader(kCapDvd) || cluster.Writer(kCapDvd) || cluster.Rewritable(kCapDvd);
    std::vector<int> list;
    if (!m_writer->SpeedList(list, dvd) || list.empty())
        return 0;
    const int n = std::min(max, int(list.size()));
    for (int i = 0; i < n; ++i)
        out[i] = list[list.size() - 1 - size_t(i)];
    return n;
}

BOOL CBurnPadusDrive::MediumMatches(int kind) {
    CCdxMedium medium;
    if (!DescribeMedium(medium))
        return FALSE;
    // A CD has to be blank, or used but rewritable. For other kinds only the type is compared, so
    // a caller that needs an empty disc must ask IsBlank as well, as StartWrite does.
    if (kind == 1)
        return (medium.m_flags & kMediumFlagCd) != 0 &&
               (medium.m_state == 0 || (UsableState(medium.m_state) && medium.m_rewritable));
    return std::find(std::begin(kDvdTypes), std::end(kDvdTypes), medium.m_type) !=
           std::end(kDvdTypes);
}

BOOL CBurnPadusDrive::IsBlank() {
    CCdxMedium medium;
    return DescribeMedium(medium) && medium.m_state == 0;
}

BOOL CBurnPadusDrive::IsErasable() {
    CCdxMedium medium;
    return DescribeMedium(medium) && UsableState(medium.m_state) && medium.m_rewritable;
}

// Opens the first image reader among the devices. Null means that there is none or that it did not
// open; a reader that is returned has to go back through CloseReader.
CCdxCDReader* CBurnPadusDrive::OpenImageReader() {
    const int total = m_mgr->DeviceTot(0, m_log);
    for (int i = 0; i < total; ++i) {
        CCdxDeviceInfo info;
        if (m_mgr->DeviceGet(i, info, 0, m_log) && info.m_type == kImageReaderType)
            return m_mgr->CDReaderOpen(info.m_unit, 16, m_log, m_cancelEvent);
    }
    return nullptr;
}

void CBurnPadusDrive::CloseReader(CCdxCDReader* reader) {
    if (reader == nullptr)
        return;
    CCdxMedium medium;
    // A medium still present is released before the reader goes. Callers on error paths need not
    // know whether one was loaded.
    if (reader->DescribeMedium(medium) && reader->WaitForMedium(0, medium))
        reader->ReleaseMedium(0);
    m_mgr->CDReaderClose(reader, m_log);
}

// The common gate of both writes; kBurnDone means that the write may go on. Passing it also proves
// that the writer is open, since IsBlank fails without one, and later steps use m_writer
// unchecked.
int CBurnPadusDrive::StartWrite(int kind) {
    m_errorText.clear();
    // Needed before IsBlank, which would answer no while an erase is held.
    WaitForErase();
    if (!IsBlank())
        return kBurnNotBlank;
    if (!MediumMatches(kind))
        return kBurnWrongMedium;
    // Once set, the event stops every write until the drive is opened again.
    return CdxEventIsSet(m_cancelEvent) ? kBurnCancelled : kBurnDone;
}

bool CBurnPadusDrive::ReadBlankTarget(CCdxTOC& target, int* speed) {
    // The target must have a session, hold nothing yet and end in an open session.
    if (!(m_writer->ReadTOC(target, 0) && target.SessionTot() != 0 && target.TOCSize() == 0 &&
          target.m_sessions.back().m_state == kSessionOpen))
        return false;
    // A speed of 0 asks for the drive's own choice: the last entry of its speed list. If the drive
    // lists none, 0 is passed on.
    if (*speed == 0 && GetSpeeds(speed, 1) != 1)
        *speed = 0;
    return true;
}

// On success the medium stays loaded, and the caller releases it. A source that loads but has no
// session or no length counts as a failure. The reader keeps the reason, so callers copy LastError
// before closing it.
bool CBurnPadusDrive::LoadSource(CCdxCDReader* reader, const std::string& path, CCdxTOC& toc) {
    CCdxMedium source;
    source.SetName(path.c_str(), 0);
    return reader->WaitForMedium(30000, source) && reader->LoadMedium(0) && reader->ReadTOC(toc) &&
           toc.SessionTot() != 0 && toc.TOCSize() != 0;
}

// Takes over the reader and closes it on every path, so callers can return the result directly and
// must not touch the reader afterwards.
int CBurnPadusDrive::WriteThroughQueue(CCdxCDReader* reader, CCdxTOC& target, IProgress* progress,
                                       BOOL testWrite, int speed, DWORD writeMode, int sessionMode,
                                       int loadMode) {
    CCdxQueue* queue =
        m_mgr->QueueAllocate(856, 0x9900, 128, m_log, (m_capabilityWord >> 29) & 1, 0);
    if (queue == nullptr) {
        CloseReader(reader);
        return kBurnNoQueue;
    }
    if (progress != nullptr)
        progress->SetDetail("Burning Disc...");
    const int result = CopyRun(reader, target, queue, progress, testWrite, speed, writeMode,
                               sessionMode, loadMode);
    if (progress != nullptr)
        progress->SetDetail("");
    // The queue and the reader both serve the copy run, so they are given up only after it has
    // returned.
    m_mgr->QueueFree(queue, m_log);
    CloseReader(reader);
    return result;
}

// ---------------------------------------------------------------- image

int CBurnPadusDrive::WriteImage(const char* imagePath, BOOL specialMode, BOOL testWrite, int speed,
                                IProgress* progress) {
    if (const int r = StartWrite(1); r != kBurnDone)
        return r;
    const std::string path = imagePath != nullptr ? imagePath : "";
    // Decided by the file name alone; a cue sheet needs neither the image reader nor the queue.
    if (EndsWithNoCase(path, ".cue")) {
        // Mode 2 XA sectors: libburn cannot write them, cdrdao can.
        if (progress != nullptr)
            progress->SetDetail("Burning Disc...");
        // Ties the log to this write's cancel event and progress; Detach must follow before the
        // host's progress object can go away.
        m_log->Attach(m_cancelEvent, progress);
        const int r = m_writer->WriteCueSheet(path, speed, testWrite, m_log);
        m_log->Detach();
        if (progress != nullptr)
            progress->SetDetail("");
        // A cancel outranks whatever error the stopped write left behind.
        if (r == 1 || CdxEventIsSet(m_cancelEvent))
            return kBurnCancelled;
        return r == 0 ? kBurnDone : Fail(kBurnEngineFailed, m_writer->LastError());
    }
    CCdxCDReader* reader = OpenImageReader();
    if (reader == nullptr)
        return kBurnNoSource;
    CCdxTOC sourceToc;
    if (!LoadSource(reader, path, sourceToc)) {
        // Copied now because the reader is gone after CloseReader.
        const std::string why = reader->LastError();
        CloseReader(reader);
        return Fail(kBurnNoSource, why);
    }
    CCdxTOC target;
    if (!ReadBlankTarget(target, &speed)) {
        CloseReader(reader);
        return kBurnBadTarget;
    }
    reader->ReleaseMedium(0);
    // Stays 0 if the engine does not fill it in, which makes a source of any length too large.
    LONGLONG free = 0;
    target.TOCSize(&free);
    if (free < sourceToc.TOCSize()) {
        CloseReader(reader);
        return kBurnTooLarge;
    }
    NormalizeSourceToc(sourceToc);
    // The source's sessions become the target's, every track to be written.
    target.m_name = sourceToc.m_name;
    target.m_sessions = sourceToc.m_sessions;
    for (CCdxSession& s : target.m_sessions)
        for (CCdxTrack& t : s.m_tracks)
            t.m_process = TRUE;
    // The special mode is dropped without an error when the drive's capability word has none of
    // these four bits; the image is then written in the plain mode.
    const DWORD writeMode = specialMode && (m_capabilityWord & 0x0F000000) != 0 ? 0x0E00 : 0;
    return WriteThroughQueue(reader, target, progress, testWrite, speed, writeMode, 3, 0);
}

// ---------------------------------------------------------------- DVD-Video

int ScanFolder(CCdpFileSysNode* node, const std::string& folder) {
    // Adds the folder's content below node, depth first, and returns 0 or an errno value. One
    // unreadable entry ends the whole scan; what was added until then stays in the tree for the
    // caller to deal with.
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return errno != 0 ? errno : ENOENT;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes the tree the same for the same folder. The
    // directory is already closed here, so deep nesting does not pile up open handles.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string full = folder + "/" + name;
        struct stat st {};
        // stat follows links: a linked folder is scanned like a real one, and a dangling link
        // fails the scan.
        if (::stat(full.c_str(), &st) != 0)
            return errno;
        const bool isFolder = S_ISDIR(st.st_mode);
        // A folder has no source path; a file's node carries the full path of its data.
        auto* child = new CCdpFileSysNode(name.c_str(), isFolder ? nullptr : full.c_str(), "",
                                          nullptr, -1, -1);
        child->Add(node, 0);
        if (isFolder)
            if (const int r = ScanFolder(child, full); r != 0)
                return r;
    }
    return 0;
}

int CBurnPadusDrive::WriteDvdVideo(const char* sourceFolder, const char* extraFolder,
                                   const char* volumeLabel, BOOL testWrite, int speed,
                                   IProgress* progress) {
    if (const int r = StartWrite(2); r != kBurnDone)
        return r;
    CCdxCDReader* reader = OpenImageReader();
    if (reader == nullptr)
        return kBurnNoSource;
    const std::string base = sourceFolder != nullptr ? sourceFolder : "";
    CCdpFileSysNode root("\\", nullptr);
    const std::string extra = extraFolder != nullptr ? extraFolder : "";
    // The first two folders must exist and be readable, even if empty. The third is skipped when
    // unnamed and dropped when it cannot be scanned.
    const std::string names[3] = {"VIDEO_TS", "AUDIO_TS", extra};
    for (int k = 0; k < 3; ++k) {
        const std::string& name = names[k];
        if (name.empty())
            continue;
        auto* node = new CCdpFileSysNode(name.c_str(), nullptr);
        node->Add(&root, 0);
        if (const int r = ScanFolder(node, base + "/" + name); r != 0) {
            if (k == 2) {
                // The extra folder is optional.
                node->Remove();
                delete node;
                continue;
            }
            CloseReader(reader);
            return Fail(kBurnNoFolder, base + "/" + name + ": " + std::strerror(r));
        }
    }
    CCdxTOC target;
    if (!ReadBlankTarget(target, &speed)) {
        CloseReader(reader);
        return kBurnBadTarget;
    }
    CCdpImageData data;
    data.Clear();
    data.m_kind = 33;
    // The file system is built for the place it will have on the disc, so the target has to be
    // read before this.
    data.m_start = target.SessionAddress(0);
    data.m_endLimit = target.m_leadOutLimit;
    data.SetVolumeName(volumeLabel);
    BOOL ok = TRUE;
    // Stays in scope until the write below has returned, since the reader plays the image it
    // provides.
    CCdpDvdFileSysInterface fileSystem(ok, target, m_mgr, m_log, &root, data, nullptr);
    if (!ok) {
        CloseReader(reader);
        return Fail(kBurnNoFileSystem, fileSystem.Error());
    }
    // The image reader plays the built file system as one data track.
    CCdxTOC sourceToc;
    if (!LoadSource(reader, fileSystem.ImagePath(), sourceToc)) {
        const std::string why = reader->LastError();
        CloseReader(reader);
        return Fail(kBurnNoSource, why);
    }
    reader->ReleaseMedium(0);
    target.m_name = sourceToc.m_name;
    CCdxSession& session = target.m_sessions.back();
    // Only the tracks are replaced. The session keeps what was read from the blank disc, unlike in
    // WriteImage, which takes over whole sessions.
    session.m_tracks = sourceToc.m_sessions[0].m_tracks;
    for (CCdxTrack& t : session.m_tracks)
        t.m_process = TRUE;
    return WriteThroughQueue(reader, target, progress, testWrite, speed, 0, -1, -1);
}

// ---------------------------------------------------------------- copy run

int ShownSpeed(ULONGLONG sectors, ULONGLONG ms, bool dvd, int requested) {
    // The result is in tenths of 1X. 600 CD sectors in 1000 ms give a rate of 800 and a result of
    // 80, or 8.0X.
    if (ms == 0)
        return 0;
    // Hundredths of 1X, then rounded to tenths.
    const ULONGLONG rate = sectors * 1000000ULL / ms / (dvd ? 6925ULL : 750ULL);
    int shown = int((rate + 4) / 10);
    // The cap compares whole speeds: with 8 requested, 85 stays as it is and 90 becomes 80.
    if (requested > 0 && shown / 10 > requested)
        shown = requested * 10;
    return shown;
}

int RemainingSeconds(ULONGLONG sectorsLeft, int shownSpeed, bool dvd) {
    // Takes the speed in tenths, as ShownSpeed returns it. CD at 80 is 600 sectors a second, so
    // 60000 sectors left give 100 seconds; a speed of 0 gives -1, for unknown.
    const ULONGLONG perSecond = ULONGLONG(dvd ? 692 : 75) * ULONGLONG(shownSpeed) / 10;
    return perSecond == 0 ? -1 : int(sectorsLeft / perSecond);
}

void NormalizeSourceToc(CCdxTOC& toc) {
    // Data tracks get the data bit 0x4 and keep only 0x2 besides; audio tracks lose 0x4. So 0x1 on
    // a data track becomes 0x4, and 0x6 on an audio track becomes 0x2.
    for (CCdxSession& s : toc.m_sessions)
        for (CCdxTrack& t : s.m_tracks)
            t.m_control = t.m_data ? BYTE((t.m_control & 0x2) | 0x4) : BYTE(t.m_control & 0xB);
    // An open session that would run past the lead-out limit is cut off together with all after
    // it. Counting from 1 keeps the first session in any case.
    for (int i = 1; i < toc.SessionTot(); ++i) {
        const CCdxSession& s = toc.m_sessions[size_t(i)];
        if (s.m_state == kSessionOpen && toc.m_leadOutLimit != 0 &&
            toc.m_leadOutLimit < toc.SessionAddress(i) + s.SessionSize()) {
            toc.m_sessions.erase(toc.m_sessions.begin() + i, toc.m_sessions.end());
            break;
        }
    }
    for (CCdxSession& s : toc.m_sessions)
        for (CCdxTrack& t : s.m_tracks) {
            if (t.m_indices.size() < 2)
                return;
            // Fewer than 302 sectors after the first index are filled up to 302. With a length of
            // 1000 and a first index of 800, after is 200: the length becomes 1102 and the second
            // index moves up by 102.
            const LONGLONG after = t.m_length - t.m_indices[0];
            if (after >= 0 && after < 302) {
                t.m_length = t.m_indices[0] + 302;
                t.m_indices[1] += 302 - after;
            }
        }
}

int CBurnPadusDrive::CopyRun(CCdxCDReader* reader, CCdxTOC& target, CCdxQueue* queue,
                             IProgress* progress, BOOL testWrite, int speed, DWORD writeMode,
                             int sessionMode, int loadMode) {
    CCdxDeviceInfo readerUnit, cluster;
    reader->UnitInfo(readerUnit);
    m_writer->ClusterInfo(cluster, 0);
    // Both drives are filtered for the length of the run and released near the end. There is no
    // return in between, and a new early exit would have to undo this and detach the log.
    m_mgr->FilterDrive(readerUnit.m_unit, 1, m_log);
    m_mgr->FilterDrive(cluster.m_unit, 1, m_log);
    m_log->Attach(m_cancelEvent, progress);
    CCdxActiveCluster active;
    active.SetTotActiveUnit(0);

    // Selects the sector rates for the speed and time shown; it does not affect the write itself.
    const bool dvd = (target.m_state >= 0 || target.m_state == -1 || target.m_state == -2) &&
                     (target.m_flags & kTocFlagDvd) != 0;
    int first = -1;
    for (int i = 0; i < target.SessionTot() && first < 0; ++i)
        if (target.SessionGet(i)->NeedProcessing())
            first = i;
    const bool firstIsBlank = first == 0 && target.SessionGet(0)->m_state == kSessionOpen;
    // The low byte carries the speed and the bits above it the mode, so a speed over 255 would
    // lose its upper part.
    DWORD flags = writeMode | (DWORD(speed) & 0xFF);
    // -1 leaves the choice to this place: 3 when the first session to write is the open first one
    // or the mode has 0x0200, otherwise 0.
    if (sessionMode == -1)
        sessionMode = firstIsBlank || (flags & 0x0200) != 0 ? 3 : 0;
    if (testWrite)
        flags |= 0x0100;
    // Set only for an image holding a single track; the name tested is the source's, which the
    // callers copied into the target.
    if (readerUnit.m_type == kImageReaderType && target.SessionTot() == 1 &&
        target.SessionGet(0)->TrackTot() == 1 &&
        (EndsWithNoCase(target.m_name, ".iso") || EndsWithNoCase(target.m_name, ".mp3") ||
         EndsWithNoCase(target.m_name, ".wma") || EndsWithNoCase(target.m_name, ".wav")))
        flags |= 0x4000;

    // Empty means that nothing has failed so far; every later stage checks it before going on.
    std::string failure;
    // Every track's medium must load before anything is written: a missing
    // track fails the write instead of being left out.
    for (CCdxSession& s : target.m_sessions)
        for (CCdxTrack& t : s.m_tracks) {
            if (!t.m_process || !failure.empty())
                continue;
            CCdxMedium m;
            m.SetName(t.m_source.c_str(), 0);
            if (!reader->WaitForMedium(0, m) || !reader->LoadMedium(loadMode))
                failure = reader->LastError();
            // Released after a failed load too, so the reader is free again for the write.
            reader->ReleaseMedium(0);
        }

    LONGLONG total = 0;
    for (CCdxSession& s : target.m_sessions)
        for (CCdxTrack& t : s.m_tracks)
            if (t.m_process)
                total += t.m_length;
    // The first report lets the host stop before anything is written.
    if (failure.empty() && m_log->m_percent != 0) {
        m_log->m_percent = 0;
        m_log->Report(0);
    }
    bool begun = false;
    // A cancel up to here leaves begun false and failure empty, and the run ends as cancelled
    // without touching the disc.
    if (failure.empty() && !CdxEventIsSet(m_cancelEvent)) {
        begun = m_writer->WriteBegin(target, sessionMode, queue, flags, active) != FALSE;
        if (!begun)
            failure =
                m_writer->LastError().empty() ? "the write did not start" : m_writer->LastError();
    }
    if (begun) {
        const auto start = Clock::now();
        // Speed samples and host reports have separate clocks, as a report can be skipped while
        // the percentage has not moved.
        auto sampleTime = start;
        auto reportTime = start;
        LONGLONG sampleSectors = 0;
        bool cancelSent = false;
        LONGLONG done = 0, lastDone = 0, engineTotal = 0;
        while (m_writer->WriteProgress(&done, &engineTotal)) {
            // Cancelling is a request, sent once. The loop goes on until the engine says the write
            // is over, and only then is WriteEnd called.
            if (CdxEventIsSet(m_cancelEvent) && !cancelSent) {
                m_writer->WriteCancel();
                cancelSent = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (cancelSent)
                continue;
            // Keeps the percentage within 0 to 100 and the sectors left from going negative if the
            // engine counts beyond the tracks' total.
            done = std::clamp<LONGLONG>(done, 0, total);
            sampleSectors += done - lastDone;
            lastDone = done;
            const long long sampleMs = MsSince(sampleTime);
            if (sampleMs > 1000) {
                const int shown =
                    ShownSpeed(ULONGLONG(sampleSectors), ULONGLONG(sampleMs), dvd, speed);
                m_log->m_speed = shown;
                // In a stalled sample the last time estimate stays, as none can be made from a
                // speed of 0.
                if (shown != 0)
                    m_log->m_seconds = RemainingSeconds(ULONGLONG(total - done), shown, dvd);
                sampleTime = Clock::now();
                sampleSectors = 0;
            }
            // 150000 of 300000 sectors give 50. 100 is held back here and reported only after
            // WriteEnd has succeeded.
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            // About once a second: the host's answer is the only cancel signal.
            if (percent != m_log->m_percent && percent < 100 && MsSince(reportTime) >= 1000) {
                m_log->m_percent = percent;
                m_log->Report(0);
                reportTime = Clock::now();
            }
        }
        const bool well = m_writer->WriteEnd(active) != FALSE;
        if (well && !CdxEventIsSet(m_cancelEvent)) {
            if (m_log->m_percent != 100) {
                m_log->m_percent = 100;
                m_log->Report(0);
            }
            m_log->Report(1);
        } else if (!CdxEventIsSet(m_cancelEvent)) {
            failure = m_writer->LastError().empty() ? "the engine ended the write with an error"
                                                    : m_writer->LastError();
        }
    }
    m_log->Detach();
    if (CdxEventIsSet(m_cancelEvent) && !testWrite)
        active.SetTotActiveUnit(0);
    m_mgr->FilterDrive(readerUnit.m_unit, 0, m_log);
    m_mgr->FilterDrive(cluster.m_unit, 0, m_log);
    // Checked before failure, so an error caused by stopping the write is not shown as an engine
    // fault.
    if (CdxEventIsSet(m_cancelEvent))
        return kBurnCancelled;
    // A write that ended without an error but left no unit active counts as failed too.
    if (!failure.empty() || !active.IsAnyUnitActive())
        return Fail(kBurnEngineFailed, failure.empty() ? "no unit ended the write" : failure);
    return kBurnDone;
}

// ---------------------------------------------------------------- erase

int CBurnPadusDrive::Erase(BOOL quick, IProgress* progress) {
    m_errorText.clear();
    WaitForErase();
    CCdxMedium medium;
    // Unlike IsErasable, this accepts state 0, so a rewritable disc that is already blank can be
    // erased again.
    if (!DescribeMedium(medium) || medium.m_state < -2 || !medium.m_rewritable)
        return kBurnNotErasable;
    auto job = std::make_unique<CBurnPadusErase>(m_mgr, m_log, m_writer, FALSE, quick, 0);
    if (progress != nullptr)
        progress->SetDetail("Erasing Disc...");
    bool cancelled = false;
    // The engine gives no percentage here, so progress is estimated from the number of polls: 120
    // for a quick erase, 2400 for a full one.
    const int expected = quick ? 240 : 4800;
    for (int i = 0;;) {
        BOOL ended = FALSE, failed = FALSE;
        job->Wait(m_erasePollMs, ended, failed);
        if (ended) {
            if (!failed && progress != nullptr)
                progress->SetProgress(100);
            break;
        }
        // Each poll counts 2: after 30 polls of a quick erase i is 60 and the host sees 25. The
        // cap holds it at 100 if the erase takes longer than expected.
        i = std::min(i + 2, expected);
        // A false answer from the host is the cancel signal; without a progress object the erase
        // runs to its end.
        if (progress != nullptr && !progress->SetProgress(i * 100 / expected)) {
            cancelled = true;
            break;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_erasePollMs / 4));
    if (progress != nullptr)
        progress->SetDetail("");
    if (cancelled) {
        // The engine's erase cannot be stopped: the drive keeps the job, and
        // waits for it before it touches the writer again or closes it.
        m_erase = std::move(job);
        return kBurnCancelled;
    }
    job.reset();
    // The disc decides, not the job's failed flag: the medium is read again and has to be blank.
    if (!DescribeMedium(medium) || medium.m_state != 0)
        return Fail(kBurnEraseFailed, m_writer->LastError());
    return kBurnDone;
}
