#pragma once

// The burning engine the burner plug-in drives, over libburn.
//
// Devices are the recorders libburn finds, or, when PIXVANE_BURN_DRIVES is
// set, only the file-backed drives it lists (paths separated by ';', each
// written through libburn's "stdio:" drives), plus one image-reader device
// (type kImageReaderType) that plays a disc image file. The filter driver of
// the original engine has no Linux counterpart: FilterDrive only answers yes.
//
// A file-backed medium counts as blank while its file is missing or empty and
// as written once it holds data, so a finished image is never overwritten by
// accident; libburn treats such files as overwritable media that cannot be
// blanked, so they are not erasable.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/Types.h"
#include "services/IProgress.h"

constexpr int kImageReaderType = 65537;
// Capability numbers of the device tests.
constexpr int kCapRecorder = 0;
constexpr int kCapDvd = 27;
constexpr int kCapCd = 30;
constexpr DWORD kMediumFlagCd = 0x800000;
// The target TOC's flag for a DVD medium (the copy run's rate kind).
constexpr DWORD kTocFlagDvd = 0x200000;
// State of an empty session that can take data.
constexpr int kSessionOpen = 4;

// The engine's cancel events: manual reset, made clear, set from any thread.
HANDLE CdxCreateEvent();
void CdxSetEvent(HANDLE event);
BOOL CdxEventIsSet(HANDLE event);
void CdxCloseEvent(HANDLE event);

// Receives the engine's messages and phase reports.
class CCdxLog {
public:
    struct Record {
        int number = 0;
        std::string text;
    };
    virtual ~CCdxLog() = default;
    // Takes the record over.
    virtual void Message(Record* record) { delete record; }
    virtual void PhaseProgress(int /*phase*/, int /*percent*/) {}
};

// The title of a path (its last component) in at most max - 1 characters.
void CdxGetFileTitle(const char* path, char* out, int max);

class CCdxDeviceInfo {
public:
    BOOL Name(char* out, int len, int /*vendor*/ = 1, int /*product*/ = 1) const;
    BOOL Writer(int capability) const;
    BOOL Reader(int capability) const;
    BOOL Rewritable(int capability) const;

    int m_unit = -1;
    int m_group = -1;
    int m_type = 0;
    DWORD m_capabilityWord = 0;
    std::string m_name;
    std::string m_address;  // libburn's drive address; the image file for the reader
    // Capability numbers as bit positions.
    ULONGLONG m_writes = 0, m_reads = 0, m_rewrites = 0;
};

class CCdxMedium {
public:
    void SetIndex(int index, int /*flags*/) { m_index = index; }
    void SetName(const char* name, int /*flags*/) { m_name = name != nullptr ? name : ""; }

    int m_index = 0;
    std::string m_name;
    DWORD m_type = 0;
    DWORD m_flags = 0;
    int m_state = -3;  // 0 blank; positive, -1, -2 usable; others nothing
    BOOL m_rewritable = FALSE;
};

struct CCdxTrack {
    LONGLONG m_length = 0;  // sectors
    std::vector<LONGLONG> m_indices;
    BOOL m_process = FALSE;
    BOOL m_data = TRUE;
    BYTE m_control = 0x4;  // the Q sub-channel control nibble
    std::string m_source;  // the file the track's sectors come from
};

class CCdxSession {
public:
    LONGLONG SessionSize() const;
    int TrackTot() const { return static_cast<int>(m_tracks.size()); }
    BOOL NeedProcessing() const;

    int m_state = kSessionOpen;
    std::vector<CCdxTrack> m_tracks;
};

class CCdxTOC {
public:
    int SessionTot() const { return static_cast<int>(m_sessions.size()); }
    CCdxSession* SessionGet(int i);
    LONGLONG SessionAddress(int i) const;
    // The sectors the TOC's sessions hold; the free sectors after them in *free.
    LONGLONG TOCSize(LONGLONG* free = nullptr) const;

    std::string m_name;
    int m_state = 0;
    DWORD m_flags = 0;
    LONGLONG m_leadOutLimit = 0;  // capacity in sectors, 0 unknown
    LONGLONG m_start = 0;
    std::vector<CCdxSession> m_sessions;
};

class CCdxActiveCluster {
public:
    void SetTotActiveUnit(int n) { m_units = n; }
    BOOL IsAnyUnitActive() const { return m_units.load() > 0; }

private:
    std::atomic<int> m_units{0};
};

class CCdxDeviceMgr;

// A write queue. libburn reads the image file itself, so the sizes are
// kept only.
struct CCdxQueue {
    int m_buffers = 0;
    int m_bufferBytes = 0;
};

// Stands in for what libburn cannot give on its file-backed drives, so the
// plug-in's CD, erase and failure paths run without a recorder: the medium's
// kind, an erase that blocks like a recorder's, the TOC the drive reports
// and a refused write queue. Only tests set one (CCdxDeviceMgr::SetStandIn);
// the file still takes the written sectors and still decides blank (empty)
// or holding data.
struct CCdxStandIn {
    DWORD mediumType = 0x108000;  // CD-RW
    DWORD mediumFlags = kMediumFlagCd;
    BOOL rewritable = TRUE;
    // In place of the engine's erase, on the erase thread: (mode) -> the
    // engine's result. Unset: the erase fails.
    std::function<int(int)> erase;
    // Edits the TOC the writer read from the medium; false: the read fails.
    std::function<bool(CCdxTOC&)> editToc;
    bool refuseQueue = false;
};

class CCdxCDReader {
public:
    BOOL UnitInfo(CCdxDeviceInfo& out) const;
    BOOL WaitForMedium(DWORD ms, CCdxMedium& medium);
    // The medium named by the wait: the image must exist, be readable and hold
    // whole 2048-byte sectors.
    BOOL LoadMedium(int mode);
    void ReleaseMedium(int mode);
    BOOL DescribeMedium(CCdxMedium& out) const;
    BOOL ReadTOC(CCdxTOC& out);
    // Why the last operation failed.
    const std::string& LastError() const { return m_error; }

private:
    friend class CCdxDeviceMgr;
    CCdxDeviceInfo m_info;
    std::string m_path;
    BOOL m_loaded = FALSE;
    std::string m_error;
};

class CCdxCDWriter {
public:
    ~CCdxCDWriter();
    BOOL ClusterInfo(CCdxDeviceInfo& out, int flags = 0) const;
    int UnitTot() const { return 1; }
    BOOL UnitInfo(int index, CCdxDeviceInfo& out, int flags = 0) const;
    BOOL WaitForMedium(DWORD ms, CCdxMedium& medium, int = 0, int = 0);
    BOOL CheckMedium(CCdxMedium& medium, int = 0);
    BOOL DescribeMedium(CCdxMedium& out);
    BOOL LockMedium(int lock, CCdxActiveCluster* cluster);
    BOOL Eject(CCdxActiveCluster* cluster);
    // Ascending, in multiples of the basic speed of the kind.
    BOOL SpeedList(std::vector<int>& out, BOOL dvd);
    // Blocks until the erase ends; mode 1 quick, 0 full. Non-zero on success.
    int Erase(int mode, CCdxActiveCluster* cluster);
    BOOL ReadTOC(CCdxTOC& out, int flags = 0);

    // Starts writing every track of toc marked to be processed; flags: low
    // byte the speed (0 fastest), 0x0100 test write. The write runs on the
    // engine's thread; the caller polls WriteProgress and ends with WriteEnd.
    BOOL WriteBegin(CCdxTOC& toc, int sessionMode, CCdxQueue* queue, DWORD flags,
                    CCdxActiveCluster& cluster);
    // False once the engine is idle again; sectors written and to write.
    BOOL WriteProgress(LONGLONG* done, LONGLONG* total);
    void WriteCancel();
    // Waits for the engine; the cluster keeps its unit only when the write
    // ended well.
    BOOL WriteEnd(CCdxActiveCluster& cluster);

    // Writes a cue sheet image (Mode 2 XA sectors, which libburn cannot
    // write) through cdrdao, with the drive given up to it meanwhile.
    // progress (may be null) gets the percent; FALSE stops. 0 done,
    // 1 stopped, 2 failed (the reason in LastError()).
    int WriteCueSheet(const std::string& cuePath, int speed, BOOL testWrite, IProgress* progress);

    // The engine's last error message (empty when none).
    std::string LastError() const;

private:
    friend class CCdxDeviceMgr;
    CCdxDeviceMgr* m_mgr = nullptr;
    CCdxDeviceInfo m_info;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

class CCdxDeviceMgr {
public:
    // ok is set to non-zero when libburn starts.
    CCdxDeviceMgr(BOOL& ok, int group, CCdxLog* log, int, int);
    ~CCdxDeviceMgr();
    CCdxDeviceMgr(const CCdxDeviceMgr&) = delete;
    CCdxDeviceMgr& operator=(const CCdxDeviceMgr&) = delete;

    int DeviceTot(int, CCdxLog* log) const;
    BOOL DeviceGet(int index, CCdxDeviceInfo& out, int, CCdxLog* log) const;
    CCdxCDWriter* CDWriterOpen(const std::vector<int>& units, int, int, int, CCdxLog* log,
                               HANDLE cancelEvent);
    void CDWriterClose(CCdxCDWriter* writer, CCdxLog* log);
    CCdxCDReader* CDReaderOpen(int unit, int, CCdxLog* log, HANDLE cancelEvent);
    void CDReaderClose(CCdxCDReader* reader, CCdxLog* log);
    CCdxQueue* QueueAllocate(int buffers, int bufferBytes, int reserve, CCdxLog* log, BOOL, int);
    void QueueFree(CCdxQueue* queue, CCdxLog* log);
    BOOL FilterDrive(int unit, int on, CCdxLog* log) {
        (void)unit, (void)on, (void)log;
        return TRUE;
    }

    // Not owned; null (the default) leaves every answer to libburn.
    void SetStandIn(CCdxStandIn* standIn) { m_standIn = standIn; }
    const CCdxStandIn* StandIn() const { return m_standIn; }

    // Hands libburn's queued messages (notes and worse) to the log; the last
    // error is kept, and whether a write thread said it ended.
    void DrainMessages(CCdxLog* log, std::string* lastError, bool* writeThreadEnded = nullptr);

private:
    std::vector<CCdxDeviceInfo> m_devices;
    CCdxLog* m_log = nullptr;
    CCdxStandIn* m_standIn = nullptr;
    void* m_scanned = nullptr;  // libburn's drive list of a hardware scan
    bool m_started = false;
    std::mutex m_messageMutex;
};
