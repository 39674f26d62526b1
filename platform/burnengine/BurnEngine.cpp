/*
 * Drives disc recorders and image files through libburn and hands cue sheets to cdrdao. The device
 * manager starts the library, lists the drives with an image reader as the last unit, and opens
 * writers and readers by unit number. A writer runs one libburn write at a time: WriteBegin sets
 * it up and returns while the drive works, WriteProgress and WriteCancel act on it, and WriteEnd
 * waits for it and frees what it used. DrainMessages empties libburn's message queue, which also
 * tells when a write thread has ended. Close writers before their manager goes.
 */
#include "platform/burnengine/BurnEngine.h"

#include "platform/burnengine/Cdrdao.h"
#include "platform/win/ChildProcess.h"

#include <libburn/libburn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using namespace burn;

// libburn is one library per process: started with the first manager and
// finished with the last.
std::mutex g_libMutex;
// Number of managers that started the library successfully; guarded by g_libMutex.
int g_libUsers = 0;

// A failed start leaves the count at 0, so the next manager tries again.
bool StartLibrary() {
    std::lock_guard<std::mutex> lock(g_libMutex);
    if (g_libUsers == 0) {
        if (burn_initialize() != 1)
            return false;
        // Everything is queued for DrainMessages (the write thread's end is a
        // debug message); nothing goes to stderr.
        burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"),
                                 const_cast<char*>("libburn: "));
    }
    ++g_libUsers;
    return true;
}

// Must be called once for each successful StartLibrary and not after a failed one; the manager's
// m_started flag sees to that.
void StopLibrary() {
    std::lock_guard<std::mutex> lock(g_libMutex);
    if (--g_libUsers == 0)
        burn_finish();
}

// libburn's message that a write thread has ended.
constexpr int kWriteThreadEnded = 0x00020178;

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ULONGLONG Bit(int capability) {
    // The one is widened before the shift, so capability numbers past the width of an int still
    // give the right bit.
    return ULONGLONG(1) << capability;
}

// libburn's profile numbers as the medium type codes the plug-in tests.
DWORD TypeOfProfile(int profile) {
    // Every DVD code has 3 as its top digit and every CD code has 1, which ReadTOC relies on:
    // 0x3A0010 & 0xF00000 gives 0x300000. An unknown profile gives 0.
    switch (profile) {
        case 0x08:
            return 0x100000;  // CD-ROM
        case 0x09:
            return 0x100010;  // CD-R
        case 0x0a:
            return 0x108000;  // CD-RW
        case 0x11:
            return 0x300000;  // DVD-R
        case 0x15:
        case 0x16:
            return 0x300010;  // DVD-R DL
        case 0x13:
            return 0x308000;  // DVD-RW restricted overwrite
        case 0x14:
            return 0x308010;  // DVD-RW sequential
        case 0x12:
            return 0x380000;  // DVD-RAM
        case 0x1b:
            return 0x3A0000;  // DVD+R
        case 0x1a:
            return 0x3A0010;  // DVD+RW
        case 0x2b:
            return 0x3A0020;  // DVD+R DL
        case 0xffff:
            return 0x380000;  // a file: overwritable like DVD-RAM
        default:
            return 0;
    }
}

bool IsCdProfile(int profile) {
    return profile >= 0x08 && profile <= 0x0a;
}

LONGLONG FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return st.st_size;
}

std::string FilePathOfAddress(const std::string& address) {
    // "stdio:/tmp/a.img" gives "/tmp/a.img", while an address such as "/dev/sr0" gives an empty
    // string. An empty filePath is how the writer tells a real recorder from a file-backed drive.
    return address.rfind("stdio:", 0) == 0 ? address.substr(6) : std::string();
}

// cdrdao finds the image files a cue sheet names from its working folder.
std::string CueFolder(const std::string& cuePath) {
    const size_t slash = cuePath.find_last_of('/');
    // The slash stays in the result, so "/a.cue" gives "/" and not an empty folder name.
    return slash == std::string::npos ? std::string() : cuePath.substr(0, slash + 1);
}

}  // namespace

HANDLE CdxCreateEvent() {
    // The handle is a heap-allocated atomic flag, so one thread can set it while another polls it.
    // Nothing resets it; it ends with CdxCloseEvent.
    return new std::atomic<bool>(false);
}

void CdxSetEvent(HANDLE event) {
    if (event != nullptr)
        static_cast<std::atomic<bool>*>(event)->store(true);
}

BOOL CdxEventIsSet(HANDLE event) {
    return event != nullptr && static_cast<std::atomic<bool>*>(event)->load() ? TRUE : FALSE;
}

void CdxCloseEvent(HANDLE event) {
    delete static_cast<std::atomic<bool>*>(event);
}

void CdxGetFileTitle(const char* path, char* out, int max) {
    if (out == nullptr || max <= 0)
        return;
    std::string p = path != nullptr ? path : "";
    const size_t slash = p.find_last_of("/\\");
    // Both kinds of slash count as separators, so "C:\discs\film.iso" gives "film.iso". A longer
    // title is cut to max - 1 bytes to leave room for the terminator.
    const std::string title = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t n = std::min(title.size(), size_t(max - 1));
    std::memcpy(out, title.data(), n);
    out[n] = '\0';
}

BOOL CCdxDeviceInfo::Name(char* out, int len, int, int) const {
    if (out == nullptr || len <= 0)
        return FALSE;
    const size_t n = std::min(m_name.size(), size_t(len - 1));
    std::memcpy(out, m_name.data(), n);
    out[n] = '\0';
    return TRUE;
}

BOOL CCdxDeviceInfo::Writer(int c) const {
    // The comparison turns the 64-bit mask result into 0 or 1; returned as it is, a high bit could
    // be lost in the narrower BOOL.
    return (m_writes & Bit(c)) != 0;
}
BOOL CCdxDeviceInfo::Reader(int c) const {
    return (m_reads & Bit(c)) != 0;
}
BOOL CCdxDeviceInfo::Rewritable(int c) const {
    return (m_rewrites & Bit(c)) != 0;
}

LONGLONG CCdxSession::SessionSize() const {
    LONGLONG n = 0;
    for (const CCdxTrack& t : m_tracks)
        n += t.m_length;
    return n;
}

BOOL CCdxSession::NeedProcessing() const {
    return std::any_of(m_tracks.begin(), m_tracks.end(),
                       [](const CCdxTrack& t) { return t.m_process != FALSE; });
}

CCdxSession* CCdxTOC::SessionGet(int i) {
    return i >= 0 && i < SessionTot() ? &m_sessions[size_t(i)] : nullptr;
}

// Adds up the sessions before i. With m_start 0 and sessions of 100 and 50 sectors, session 1
// starts at 100 and index 2 gives the end, 150. TOCSize uses that last case, and larger indexes
// give the same end.
LONGLONG CCdxTOC::SessionAddress(int i) const {
    LONGLONG a = m_start;
    for (int s = 0; s < i && s < SessionTot(); ++s)
        a += m_sessions[size_t(s)].SessionSize();
    return a;
}

LONGLONG CCdxTOC::TOCSize(LONGLONG* free) const {
    const LONGLONG used = SessionAddress(SessionTot()) - m_start;
    // With m_start 0, a limit of 1000 and 150 sectors used, 850 are free. A limit that is already
    // reached gives 0, never a negative number.
    if (free != nullptr)
        *free = m_leadOutLimit > m_start + used ? m_leadOutLimit - m_start - used : 0;
    return used;
}

// ---------------------------------------------------------------- reader

BOOL CCdxCDReader::UnitInfo(CCdxDeviceInfo& out) const {
    out = m_info;
    return TRUE;
}

BOOL CCdxCDReader::WaitForMedium(DWORD, CCdxMedium& medium) {
    // The image path travels in the medium's name, and the later calls of the reader work on this
    // stored copy. The wait time is ignored: the file is either there now or the call fails.
    m_path = medium.m_name;
    if (m_path.empty() || FileSize(m_path) < 0) {
        m_error = m_path + ": no such image";
        return FALSE;
    }
    return TRUE;
}

BOOL CCdxCDReader::LoadMedium(int) {
    const LONGLONG size = FileSize(m_path);
    if (size <= 0 || size % 2048 != 0) {
        m_error = m_path + (size <= 0 ? ": the image is empty or missing"
                                      : ": the image does not hold whole 2048-byte sectors");
        return FALSE;
    }
    struct stat st {};
    // The size test alone does not rule out a folder, whose reported size can well be a multiple
    // of 2048.
    if (::stat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = m_path + ": not a file";
        return FALSE;
    }
    m_loaded = TRUE;
    return TRUE;
}

void CCdxCDReader::ReleaseMedium(int) {
    m_loaded = FALSE;
}

BOOL CCdxCDReader::DescribeMedium(CCdxMedium& out) const {
    if (!m_loaded)
        return FALSE;
    out.m_name = m_path;
    out.m_state = 2;
    out.m_type = 0;
    out.m_flags = 0;
    out.m_rewritable = FALSE;
    return TRUE;
}

BOOL CCdxCDReader::ReadTOC(CCdxTOC& out) {
    if (!m_loaded)
        return FALSE;
    // Presents the whole image as one finished session with one track. An image of 4,096,000 bytes
    // gives a track of 2000 sectors; LoadMedium has already refused sizes that don't divide
    // evenly.
    out = CCdxTOC();
    out.m_name = m_path;
    CCdxSession session;
    session.m_state = 2;
    CCdxTrack track;
    track.m_length = FileSize(m_path) / 2048;
    track.m_indices = {0};
    track.m_control = 0x4;
    track.m_source = m_path;
    session.m_tracks.push_back(track);
    out.m_sessions.push_back(session);
    return TRUE;
}

// ---------------------------------------------------------------- writer

struct CCdxCDWriter::Impl {
    // Set only for a file-backed drive. A recorder's drive belongs to the manager's scan list, so
    // this stays null and the writer doesn't free it.
    burn_drive_info* ownInfo = nullptr;  // from scan_and_grab, freed on close
    burn_drive* drive = nullptr;
    bool grabbed = false;
    std::string filePath;  // a file-backed drive's file
    // The running write.
    burn_disc* disc = nullptr;
    // The write thread uses disc, opts and sources while it runs, so they stay here until
    // WriteEnd.
    burn_write_opts* opts = nullptr;
    std::vector<burn_source*> sources;
    bool writing = false;
    bool started = false;  // burn_disc_write was called
    std::string lastError;
    std::mutex errorMutex;
};

CCdxCDWriter::~CCdxCDWriter() {
    if (m_impl == nullptr)
        return;
    // A running write is cancelled and waited for first, then the drive is given up, and only then
    // goes the info block that the drive pointer came from.
    if (m_impl->writing) {
        WriteCancel();
        CCdxActiveCluster ignored;
        WriteEnd(ignored);
    }
    if (m_impl->grabbed && m_impl->drive != nullptr)
        burn_drive_release(m_impl->drive, 0);
    if (m_impl->ownInfo != nullptr)
        burn_drive_info_free(m_impl->ownInfo);
}

BOOL CCdxCDWriter::ClusterInfo(CCdxDeviceInfo& out, int) const {
    out = m_info;
    return TRUE;
}

BOOL CCdxCDWriter::UnitInfo(int index, CCdxDeviceInfo& out, int) const {
    if (index != 0)
        return FALSE;
    out = m_info;
    return TRUE;
}

std::string CCdxCDWriter::LastError() const {
    std::lock_guard<std::mutex> lock(m_impl->errorMutex);
    return m_impl->lastError;
}

BOOL CCdxCDWriter::DescribeMedium(CCdxMedium& out) {
    if (m_impl->drive == nullptr || !m_impl->grabbed)
        return FALSE;
    // Without a usable medium the call fails and leaves out untouched, which WaitForMedium takes
    // as the sign to go on polling.
    const burn_disc_status status = burn_disc_get_status(m_impl->drive);
    if (status == BURN_DISC_UNREADY || status == BURN_DISC_EMPTY || status == BURN_DISC_UNGRABBED)
        return FALSE;
    int profile = 0;
    char profileName[80] = {};
    burn_disc_get_profile(m_impl->drive, &profile, profileName);
    out.m_type = TypeOfProfile(profile);
    out.m_flags = IsCdProfile(profile) ? kMediumFlagCd : 0;
    out.m_rewritable = burn_disc_erasable(m_impl->drive) ? TRUE : FALSE;
    // These values replace what the drive reported for type, flags and rewritability; the state
    // below still comes from the file or the drive.
    if (const CCdxStandIn* standIn = m_mgr->StandIn()) {
        out.m_type = standIn->mediumType;
        out.m_flags = standIn->mediumFlags;
        out.m_rewritable = standIn->rewritable;
    }
    if (!m_impl->filePath.empty()) {
        // A file has no disc status of its own here: an empty or missing one is blank (0), and one
        // with any content counts as appendable (1).
        out.m_state = FileSize(m_impl->filePath) > 0 ? 1 : 0;
        return TRUE;
    }
    switch (status) {
        case BURN_DISC_BLANK:
            out.m_state = 0;
            break;
        case BURN_DISC_APPENDABLE:
            out.m_state = 1;
            break;
        case BURN_DISC_FULL:
            out.m_state = 2;
            break;
        default:
            out.m_state = -3;
            break;
    }
    return TRUE;
}

BOOL CCdxCDWriter::WaitForMedium(DWORD ms, CCdxMedium& medium, int, int) {
    // The medium is looked at once before the time is checked, so a wait of 0 ms still succeeds
    // with a disc already in place.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The probe is a copy, so the caller's medium is not filled in; DescribeMedium has to be
        // called for the details.
        CCdxMedium probe = medium;
        if (DescribeMedium(probe))
            return TRUE;
        if (std::chrono::steady_clock::now() >= end || m_impl->drive == nullptr)
            return FALSE;
        SleepMs(500);
        // libburn keeps the status it found when it took the drive, so a disc inserted later shows
        // up only after the drive is assessed again.
        if (m_impl->filePath.empty())
            burn_drive_re_assess(m_impl->drive, 0);
    }
}

BOOL CCdxCDWriter::CheckMedium(CCdxMedium& medium, int) {
    CCdxMedium m = medium;
    // The state -3, which DescribeMedium gives for a status it has no case for, is the one that
    // fails this test.
    return DescribeMedium(m) && m.m_state >= -2;
}

BOOL CCdxCDWriter::LockMedium(int, CCdxActiveCluster*) {
    // libburn locks the tray while it holds the drive and unlocks it on release.
    return m_impl->drive != nullptr;
}

BOOL CCdxCDWriter::Eject(CCdxActiveCluster*) {
    // A file-backed drive has no tray and a drive that is not held is left alone; both report
    // success without doing anything.
    if (m_impl->drive == nullptr || !m_impl->grabbed || !m_impl->filePath.empty())
        return m_impl->drive != nullptr;
    // libburn ejects only when it gives the drive up; it is taken again for
    // whatever follows.
    burn_drive_release(m_impl->drive, 1);
    // If the drive cannot be taken again, grabbed turns false and DescribeMedium fails from then
    // on, though the eject itself still reports success.
    m_impl->grabbed = burn_drive_grab(m_impl->drive, 0) == 1;
    return TRUE;
}

BOOL CCdxCDWriter::SpeedList(std::vector<int>& out, BOOL dvd) {
    out.clear();
    if (m_impl->drive == nullptr)
        return FALSE;
    burn_speed_descriptor* list = nullptr;
    if (burn_drive_get_speedlist(m_impl->drive, &list) <= 0)
        return FALSE;
    // libburn gives speeds in kB/s, and these are the rates of single speed. A DVD speed of 11080
    // becomes 8, and rounding takes care of drives that report slightly odd figures.
    const double basic = dvd ? 1385.0 : 176.4;
    for (burn_speed_descriptor* s = list; s != nullptr; s = s->next)
        if (s->write_speed > 0)
            out.push_back(std::max(1, int(s->write_speed / basic + 0.5)));
    burn_drive_free_speedlist(&list);
    // unique removes only equal neighbours, so the list has to be sorted first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return !out.empty();
}

// Returns 0 both for a medium that cannot be erased and for a failed erase. Mode 1 asks libburn
// for the fast blanking, any other mode for the full one.
int CCdxCDWriter::Erase(int mode, CCdxActiveCluster* cluster) {
    const CCdxStandIn* standIn = m_mgr->StandIn();
    if (m_impl->drive == nullptr ||
        !(standIn != nullptr ? standIn->rewritable != FALSE : burn_disc_erasable(m_impl->drive)))
        return 0;
    if (cluster != nullptr)
        cluster->SetTotActiveUnit(1);
    if (standIn != nullptr) {
        const int ok = standIn->erase ? standIn->erase(mode) : 0;
        if (cluster != nullptr)
            cluster->SetTotActiveUnit(0);
        return ok;
    }
    // This starts the erase and returns while it is still running, so the drive is polled until
    // idle before the result is read.
    burn_disc_erase(m_impl->drive, mode == 1 ? 1 : 0);
    SleepMs(100);
    while (burn_drive_get_status(m_impl->drive, nullptr) != BURN_DRIVE_IDLE)
        SleepMs(200);
    const int ok = burn_drive_wrote_well(m_impl->drive);
    // A recorder tells the new state of its medium only when asked again.
    burn_drive_re_assess(m_impl->drive, 0);
    m_mgr->DrainMessages(nullptr, &m_impl->lastError);
    if (cluster != nullptr)
        cluster->SetTotActiveUnit(0);
    return ok;
}

// A used medium gets a finished session followed by an empty open one, a blank medium just the
// empty one, so the last session is the one to write into.
BOOL CCdxCDWriter::ReadTOC(CCdxTOC& out, int) {
    CCdxMedium medium;
    if (!DescribeMedium(medium))
        return FALSE;
    out = CCdxTOC();
    out.m_flags = medium.m_flags;
    if ((medium.m_type & 0xF00000) == 0x300000)
        out.m_flags |= kTocFlagDvd;
    out.m_state = medium.m_state;
    burn_write_opts* opts = burn_write_opts_new(m_impl->drive);
    const off_t space = burn_disc_available_space(m_impl->drive, opts);
    burn_write_opts_free(opts);
    CCdxSession session;
    if (medium.m_state != 0) {
        // What the medium holds, as one finished track.
        session.m_state = 2;
        CCdxTrack used;
        const LONGLONG bytes = m_impl->filePath.empty() ? 2048 : FileSize(m_impl->filePath);
        // Rounds up to whole sectors: a file of 5000 bytes takes (5000 + 2047) / 2048 = 3. For a
        // real recorder the bytes are fixed at 2048, so its used track is 1 sector long whatever
        // the disc holds.
        used.m_length = std::max<LONGLONG>(1, (bytes + 2047) / 2048);
        session.m_tracks.push_back(used);
        out.m_sessions.push_back(session);
        CCdxSession open;
        out.m_sessions.push_back(open);
    } else {
        out.m_sessions.push_back(session);
    }
    // The limit is counted from the used part: with 3 sectors used and 2,048,000 bytes of space it
    // is 3 + 1000 = 1003, from which TOCSize works back to 1000 free sectors when m_start is 0.
    out.m_leadOutLimit = out.TOCSize() + LONGLONG(space / 2048);
    const CCdxStandIn* standIn = m_mgr->StandIn();
    // editToc, when present, gets the finished table last and can change it or make the call fail.
    return standIn == nullptr || !standIn->editToc || standIn->editToc(out) ? TRUE : FALSE;
}

BOOL CCdxCDWriter::WriteBegin(CCdxTOC& toc, int, CCdxQueue* queue, DWORD flags,
                              CCdxActiveCluster& cluster) {
    // A second write cannot start until WriteEnd has cleared the first, as both would use the same
    // disc, opts and sources.
    if (m_impl->drive == nullptr || m_impl->writing)
        return FALSE;
    Impl& w = *m_impl;
    w.disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_disc_add_session(w.disc, session, BURN_POS_END);
    (void)queue;
    bool ok = true;
    for (CCdxSession& s : toc.m_sessions)
        for (CCdxTrack& t : s.m_tracks) {
            // Tracks that are not marked for processing, such as the used track ReadTOC makes, are
            // not written.
            if (!t.m_process)
                continue;
            burn_source* file = burn_file_source_new(t.m_source.c_str(), nullptr);
            if (file == nullptr) {
                std::lock_guard<std::mutex> lock(w.errorMutex);
                w.lastError = t.m_source + ": cannot be opened for reading";
                ok = false;
                // The loop goes on after a file that cannot be opened, so lastError ends up naming
                // the last such file. Nothing is written in that case.
                continue;
            }
            // No libburn fifo: its reader thread can outlive a cancelled
            // write, and a disc image on a local disk needs no read-ahead.
            w.sources.push_back(file);
            burn_track* track = burn_track_create();
            burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
            burn_track_set_source(track, file);
            burn_session_add_track(session, track, BURN_POS_END);
            burn_track_free(track);  // the session holds it now
        }
    // Gives up only this function's hold; the disc keeps the session alive until burn_disc_free in
    // WriteEnd.
    burn_session_free(session);
    w.opts = burn_write_opts_new(w.drive);
    burn_write_opts_set_perform_opc(w.opts, 0);
    // Without multi-session the disc is closed at the end of the write.
    burn_write_opts_set_multi(w.opts, 0);
    burn_write_opts_set_underrun_proof(w.opts, 1);
    burn_write_opts_set_simulate(w.opts, (flags & 0x0100) != 0 ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {};
    // Picks the write type that suits both medium and disc layout, so it has to come after the
    // tracks and the options are set.
    if (ok && burn_write_opts_auto_write_type(w.opts, w.disc, reasons, 0) == BURN_WRITE_NONE) {
        std::lock_guard<std::mutex> lock(w.errorMutex);
        w.lastError = std::string("no write mode suits the medium: ") + reasons;
        ok = false;
    }
    if (!ok) {
        // Emptying the queue here keeps the reason stored above: WriteEnd replaces lastError with
        // any error text it still finds.
        m_mgr->DrainMessages(nullptr, nullptr);
        w.writing = true;  // WriteEnd frees what was made
        CCdxActiveCluster ignored;
        // As started is still false, WriteEnd doesn't wait for a write thread and goes straight to
        // freeing.
        WriteEnd(ignored);
        return FALSE;
    }
    const int speed = int(flags & 0xFF);
    const double basic = (toc.m_flags & kTocFlagDvd) != 0 ? 1385.0 : 176.4;
    // The low byte of flags holds the speed as a multiple of single speed: 8 on a DVD gives 8 *
    // 1385 = 11080 kB/s, and 4 on a CD gives 705.6, rounded to 706. Zero is passed on as it is,
    // which libburn takes as the fastest speed.
    burn_drive_set_speed(w.drive, 0, speed == 0 ? 0 : int(speed * basic + 0.5));
    cluster.SetTotActiveUnit(1);
    w.writing = true;
    w.started = true;
    // Returns while libburn's own thread does the writing. The caller follows it with
    // WriteProgress and has to finish with WriteEnd, even after a cancel.
    burn_disc_write(w.opts, w.disc);
    return TRUE;
}

BOOL CCdxCDWriter::WriteProgress(LONGLONG* done, LONGLONG* total) {
    if (!m_impl->writing)
        return FALSE;
    burn_progress p{};
    const burn_drive_status status = burn_drive_get_status(m_impl->drive, &p);
    if (done != nullptr)
        *done = p.sector;
    if (total != nullptr)
        *total = p.sectors;
    // FALSE means the drive is idle, not that the write went well; WriteEnd gives that answer. The
    // figures are in sectors.
    return status != BURN_DRIVE_IDLE;
}

void CCdxCDWriter::WriteCancel() {
    // Only asks libburn to stop. The write counts as running until WriteEnd has waited for the
    // thread and cleared the state.
    if (m_impl->writing && burn_drive_get_status(m_impl->drive, nullptr) != BURN_DRIVE_IDLE)
        burn_drive_cancel(m_impl->drive);
}

BOOL CCdxCDWriter::WriteEnd(CCdxActiveCluster& cluster) {
    Impl& w = *m_impl;
    if (!w.writing)
        return FALSE;
    // The drive reads idle before libburn's write thread has finished with
    // it; the thread's last word is its "ended" message. Freeing the disc or
    // ending the library before that lets the thread run on freed state.
    std::string text;
    // If burn_disc_write was never called, no message will come, so the wait is over at once.
    bool ended = !w.started;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // Each message can be taken from the queue only once, so other code that drains it during
        // a write has to watch for the ended message too.
        m_mgr->DrainMessages(nullptr, &text, &ended);
        if (ended && burn_drive_get_status(w.drive, nullptr) == BURN_DRIVE_IDLE)
            break;
        // The wait is bounded, so a message that never arrives holds the caller for about 30
        // seconds and not for ever.
        if (std::chrono::steady_clock::now() > limit)
            break;
        SleepMs(20);
    }
    const bool well = w.started && burn_drive_wrote_well(w.drive) == 1;
    if (w.started && w.filePath.empty())
        burn_drive_re_assess(w.drive, 0);
    // A file-backed medium is blank again after a write that did not end
    // well, not a part of a disc that looks whole.
    struct stat st {};
    // A cancelled or failed write would leave a partial file, which DescribeMedium would report as
    // appendable because it is not empty. Only a regular file is cut, not a device node.
    if (w.started && !well && !w.filePath.empty() && ::stat(w.filePath.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
        ::truncate(w.filePath.c_str(), 0);
    {
        std::lock_guard<std::mutex> lock(w.errorMutex);
        // Without a new error the earlier text stays, such as the reason WriteBegin stored before
        // calling here.
        if (!text.empty())
            w.lastError = text;
    }
    if (w.opts != nullptr)
        burn_write_opts_free(w.opts);
    if (w.disc != nullptr)
        burn_disc_free(w.disc);
    // These are the writer's own holds on the sources. The tracks have theirs, which went with the
    // disc above.
    for (burn_source* s : w.sources)
        burn_source_free(s);
    w.sources.clear();
    w.opts = nullptr;
    w.disc = nullptr;
    w.writing = false;
    w.started = false;
    cluster.SetTotActiveUnit(well ? 1 : 0);
    return well;
}

// Returns 0 when the sheet was written, 1 when progress asked to stop and 2 on failure, with the
// reason in LastError(). The call blocks until cdrdao is done.
int CCdxCDWriter::WriteCueSheet(const std::string& cuePath, int speed, BOOL testWrite,
                                IProgress* progress) {
    Impl& w = *m_impl;
    if (w.drive == nullptr || !w.filePath.empty() || w.writing) {
        std::lock_guard<std::mutex> lock(w.errorMutex);
        w.lastError = "cdrdao writes only to a recorder, not to a file-backed drive";
        return 2;
    }
    const std::string device = m_info.m_address;
    // cdrdao needs the device to itself.
    if (w.grabbed)
        burn_drive_release(w.drive, 0);
    w.grabbed = false;
    bool stopped = false;
    const pixvane::win::ChildResult run = pixvane::win::RunChild(
        {.args = pixvane::burnengine::CdrdaoWriteArgs(device, cuePath, speed, testWrite != FALSE),
         .workDir = CueFolder(cuePath),
         .onLine = [&](const std::string& line) {
             const int percent = pixvane::burnengine::CdrdaoPercent(line);
             // A line without a percentage gives a negative value and is skipped. Once progress
             // has refused, stopped stays true and every later line is answered with false as
             // well.
             if (percent >= 0 && progress && !progress->SetProgress(percent))
                 stopped = true;
             return !stopped;
         }});
    // The drive is taken back before the result is judged, so it is held again after a stop or a
    // failure too; DescribeMedium needs that.
    w.grabbed = burn_drive_grab(w.drive, 1) == 1;
    // Tested before the exit code, because a stopped cdrdao may well end with an error that is not
    // to be reported as one.
    if (stopped)
        return 1;
    if (!run.started || run.exitCode != 0) {
        std::lock_guard<std::mutex> lock(w.errorMutex);
        w.lastError = "cdrdao: " + run.lastLines;
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------- manager

CCdxDeviceMgr::CCdxDeviceMgr(BOOL& ok, int, CCdxLog* log, int, int) : m_log(log) {
    // Only a library that cannot start leaves ok at 0. Finding no drives is no failure, as the
    // image reader is still listed.
    ok = FALSE;
    if (!StartLibrary())
        return;
    m_started = true;
    ok = TRUE;
    // When the variable is set, even to an empty string, no hardware is scanned and each path in
    // the list becomes a file-backed recorder.
    if (const char* listed = std::getenv("PIXVANE_BURN_DRIVES"); listed != nullptr) {
        std::string all = listed;
        size_t start = 0;
        // For "/x;/y" the first pass takes 0 to 2 and the second 3 to 5; start is then 6, past the
        // length of 5, and the loop ends. Empty parts, as in "/x;;/y", are skipped.
        while (start <= all.size()) {
            size_t end = all.find(';', start);
            if (end == std::string::npos)
                end = all.size();
            const std::string path = all.substr(start, end - start);
            start = end + 1;
            if (path.empty())
                continue;
            CCdxDeviceInfo d;
            d.m_unit = int(m_devices.size());
            d.m_address = "stdio:" + path;
            d.m_name = "File drive " + path;
            d.m_writes = Bit(kCapRecorder) | Bit(kCapDvd);
            d.m_reads = Bit(kCapDvd);
            m_devices.push_back(d);
        }
    } else {
        burn_drive_info* infos = nullptr;
        unsigned count = 0;
        if (burn_drive_scan(&infos, &count) == 1) {
            // Kept for the manager's whole life, since the writers' drive pointers come from this
            // array. Devices are added in the same order from 0, so a unit number is also an index
            // into it, and CDWriterOpen counts on that.
            m_scanned = infos;
            for (unsigned i = 0; i < count; ++i) {
                const burn_drive_info& bi = infos[i];
                CCdxDeviceInfo d;
                d.m_unit = int(m_devices.size());
                char address[BURN_DRIVE_ADR_LEN] = {};
                burn_drive_get_adr(&infos[i], address);
                d.m_address = address;
                d.m_name = std::string(bi.vendor) + " " + bi.product + " " + bi.revision;
                if (bi.write_dvdr || bi.write_dvdram)
                    d.m_writes |= Bit(kCapDvd);
                if (bi.write_cdr || bi.write_cdrw)
                    d.m_writes |= Bit(kCapCd);
                // The recorder bit is what CDWriterOpen asks for, so a drive that can only read is
                // listed but cannot be opened for writing.
                if (d.m_writes != 0)
                    d.m_writes |= Bit(kCapRecorder);
                if (bi.read_dvdrom || bi.read_dvdr || bi.read_dvdram)
                    d.m_reads |= Bit(kCapDvd);
                if (bi.read_cdr || bi.read_cdrw)
                    d.m_reads |= Bit(kCapCd);
                if (bi.write_dvdram)
                    d.m_rewrites |= Bit(kCapDvd);
                if (bi.write_cdrw)
                    d.m_rewrites |= Bit(kCapCd);
                m_devices.push_back(d);
            }
        }
    }
    // Added after the drives so that their unit numbers stay equal to their scan indexes; with two
    // drives the reader is unit 2.
    CCdxDeviceInfo reader;
    reader.m_unit = int(m_devices.size());
    reader.m_type = kImageReaderType;
    reader.m_name = "Image Reader";
    reader.m_reads = Bit(kCapDvd) | Bit(kCapCd);
    m_devices.push_back(reader);
    DrainMessages(log, nullptr);
}

CCdxDeviceMgr::~CCdxDeviceMgr() {
    // The drive list is freed while the library is still running, as StopLibrary may shut it down.
    if (m_scanned != nullptr)
        burn_drive_info_free(static_cast<burn_drive_info*>(m_scanned));
    if (m_started)
        StopLibrary();
}

int CCdxDeviceMgr::DeviceTot(int, CCdxLog*) const {
    return int(m_devices.size());
}

BOOL CCdxDeviceMgr::DeviceGet(int index, CCdxDeviceInfo& out, int, CCdxLog*) const {
    if (index < 0 || index >= int(m_devices.size()))
        return FALSE;
    out = m_devices[size_t(index)];
    return TRUE;
}

CCdxCDWriter* CCdxDeviceMgr::CDWriterOpen(const std::vector<int>& units, int, int, int,
                                          CCdxLog* log, HANDLE) {
    // The list must name exactly one unit; writing to several recorders together is not supported.
    if (units.size() != 1 || units[0] < 0 || units[0] >= int(m_devices.size()))
        return nullptr;
    const CCdxDeviceInfo& info = m_devices[size_t(units[0])];
    if (info.m_type == kImageReaderType || !info.Writer(kCapRecorder))
        return nullptr;
    auto writer = std::make_unique<CCdxCDWriter>();
    writer->m_impl = std::make_unique<CCdxCDWriter::Impl>();
    writer->m_mgr = this;
    writer->m_info = info;
    CCdxCDWriter::Impl& w = *writer->m_impl;
    w.filePath = FilePathOfAddress(info.m_address);
    if (!w.filePath.empty()) {
        // A file-backed drive is not in the scan list, so it is scanned here by its address, and
        // the writer owns the resulting info block.
        if (burn_drive_scan_and_grab(&w.ownInfo, const_cast<char*>(info.m_address.c_str()), 1) !=
            1) {
            DrainMessages(log, nullptr);
            return nullptr;
        }
        w.drive = w.ownInfo[0].drive;
    } else {
        auto* infos = static_cast<burn_drive_info*>(m_scanned);
        w.drive = infos[units[0]].drive;
        // On failure the unique_ptr destroys the writer. As grabbed is still false, its destructor
        // does not release a drive it never held.
        if (burn_drive_grab(w.drive, 1) != 1) {
            DrainMessages(log, nullptr);
            return nullptr;
        }
    }
    w.grabbed = true;
    DrainMessages(log, nullptr);
    // From here the caller owns the writer and gives it back through CDWriterClose.
    return writer.release();
}

void CCdxDeviceMgr::CDWriterClose(CCdxCDWriter* writer, CCdxLog* log) {
    delete writer;
    DrainMessages(log, nullptr);
}

CCdxCDReader* CCdxDeviceMgr::CDReaderOpen(int unit, int, CCdxLog*, HANDLE) {
    if (unit < 0 || unit >= int(m_devices.size()) ||
        m_devices[size_t(unit)].m_type != kImageReaderType)
        return nullptr;
    auto* reader = new CCdxCDReader();
    reader->m_info = m_devices[size_t(unit)];
    return reader;
}

void CCdxDeviceMgr::CDReaderClose(CCdxCDReader* reader, CCdxLog*) {
    delete reader;
}

CCdxQueue* CCdxDeviceMgr::QueueAllocate(int buffers, int bufferBytes, int, CCdxLog*, BOOL, int) {
    if (buffers <= 0 || bufferBytes <= 0 || (m_standIn != nullptr && m_standIn->refuseQueue))
        return nullptr;
    // The queue only records the two figures; WriteBegin takes it but doesn't use it.
    return new CCdxQueue{buffers, bufferBytes};
}

void CCdxDeviceMgr::QueueFree(CCdxQueue* queue, CCdxLog*) {
    delete queue;
}

// Empties libburn's queue, sending notes and worse to the log and keeping the last error text. A
// null log means the manager's own log, not silence. A null lastError drops the error text for the
// caller.
void CCdxDeviceMgr::DrainMessages(CCdxLog* log, std::string* lastError, bool* writeThreadEnded) {
    std::lock_guard<std::mutex> lock(m_messageMutex);
    if (log == nullptr)
        log = m_log;
    for (;;) {
        int code = 0, osErrno = 0;
        char text[BURN_MSGS_MESSAGE_LEN] = {};
        char severity[80] = {};
        if (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &osErrno, severity) != 1)
            break;
        int rank = 0, sorry = 0, note = 0;
        // Severities arrive as words and are turned into numbers that grow with gravity, so "at
        // least SORRY" becomes a plain comparison.
        burn_text_to_sev(severity, &rank, 0);
        burn_text_to_sev(const_cast<char*>("SORRY"), &sorry, 0);
        burn_text_to_sev(const_cast<char*>("NOTE"), &note, 0);
        // Checked by code and before the severity filters, because this message ranks as debug and
        // would pass neither of them. The flag is only ever set here, so the caller clears it
        // beforehand.
        if (code == kWriteThreadEnded && writeThreadEnded != nullptr)
            *writeThreadEnded = true;
        if (lastError != nullptr && rank >= sorry)
            *lastError = text;
        if (log != nullptr && rank >= note)
            log->Message(new CCdxLog::Record{code, text});
    }
}
