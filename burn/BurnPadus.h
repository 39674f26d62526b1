#pragma once

// The burner of the "Native" driver and its drives, over the burning engine.

#include <memory>
#include <string>

#include "burn/BurnPadusErase.h"
#include "burn/BurnPadusLog.h"
#include "output/plugin/IBurn.h"
#include "platform/burnengine/BridgeImage.h"
#include "platform/burnengine/BurnEngine.h"

// Result codes of the write and erase operations.
enum BurnResult {
    kBurnDone = 0,
    kBurnCancelled = 1,
    kBurnNoFolder = 2,
    kBurnNotBlank = 4,
    kBurnWrongMedium = 6,
    kBurnNoSource = 7,
    kBurnBadTarget = 8,
    kBurnNoFileSystem = 9,
    kBurnTooLarge = 10,
    kBurnNoQueue = 11,
    kBurnNotErasable = 13,
    kBurnEraseFailed = 14,
    kBurnEngineFailed = 15,
};

class CBurnPadus : public IBurn {
public:
    CBurnPadus();
    ~CBurnPadus() override;
    void Release() override { delete this; }
    int EnumDrives(IBurnDrive** out, int max) override;
    void FreeDrives(IBurnDrive** drives, int n) override;

    CCdxDeviceMgr* Manager() const { return m_mgr.get(); }
    CBurnPadusLog* Log() const { return m_log.get(); }

private:
    // The log goes after the manager, which reports to it.
    std::unique_ptr<CBurnPadusLog> m_log;
    std::unique_ptr<CCdxDeviceMgr> m_mgr;
};

class CBurnPadusDrive : public CCdxDeviceInfo, public IBurnDrive {
public:
    CBurnPadusDrive(CCdxDeviceMgr* mgr, CBurnPadusLog* log) : m_mgr(mgr), m_log(log) {}
    ~CBurnPadusDrive() override { Close(); }

    void GetName(char* buf, int len) override;
    int GetMediaCaps() override;
    BOOL Open() override;
    void Close() override;
    BOOL IsReady() override;
    void Eject(BOOL unlockFirst) override;
    int GetSpeeds(int* out, int max) override;
    BOOL MediumMatches(int kind) override;
    BOOL IsBlank() override;
    BOOL IsErasable() override;
    int WriteImage(const char* imagePath, BOOL specialMode, BOOL testWrite, int speed,
                   IProgress* progress) override;
    int WriteDvdVideo(const char* sourceFolder, const char* extraFolder, const char* volumeLabel,
                      BOOL testWrite, int speed, IProgress* progress) override;
    int Erase(BOOL quick, IProgress* progress) override;

    // The copy run: writes the processed tracks of target from reader. Its
    // result code is 0, 1 (cancel event set) or 15 (the engine's text in
    // GetErrorText).
    int CopyRun(CCdxCDReader* reader, CCdxTOC& target, CCdxQueue* queue, IProgress* progress,
                BOOL testWrite, int speed, DWORD writeMode, int sessionMode, int loadMode);

    // The erase polls every this many ms (shortened by tests).
    DWORD m_erasePollMs = 2000;

private:
    bool DescribeMedium(CCdxMedium& medium);
    CCdxCDReader* OpenImageReader();
    void CloseReader(CCdxCDReader* reader);
    void WaitForErase();
    // The checks before a write of the medium kind: 0, or the code to end with.
    int StartWrite(int kind);
    // The medium's TOC when it is blank with one open session; a speed of 0
    // becomes the drive's first.
    bool ReadBlankTarget(CCdxTOC& target, int* speed);
    // The image reader plays path; its TOC must hold sectors.
    bool LoadSource(CCdxCDReader* reader, const std::string& path, CCdxTOC& toc);
    // Allocates the write queue, runs the copy and closes the reader.
    int WriteThroughQueue(CCdxCDReader* reader, CCdxTOC& target, IProgress* progress,
                          BOOL testWrite, int speed, DWORD writeMode, int sessionMode,
                          int loadMode);
    // Results 2, 7, 9, 14 and 15 carry the reason as error text (the engine's
    // or the system's words): the code alone cannot say which file or step.
    int Fail(int code, const std::string& text) {
        m_errorText = text;
        return code;
    }

    CCdxDeviceMgr* m_mgr;
    CBurnPadusLog* m_log;
    CCdxCDWriter* m_writer = nullptr;
    HANDLE m_cancelEvent = nullptr;
    // An erase the host stopped waiting for; the writer stays open under it.
    std::unique_ptr<CBurnPadusErase> m_erase;
};

// The speed shown for sectors moved in ms, in tenths of 1X, never above a
// requested speed (0: none).
int ShownSpeed(ULONGLONG sectors, ULONGLONG ms, bool dvd, int requested);
// Seconds left at a shown speed (tenths of 1X, not 0).
int RemainingSeconds(ULONGLONG sectorsLeft, int shownSpeed, bool dvd);
// Makes a source TOC writable: control bits of data and audio tracks, no
// session beyond the lead-out limit, tracks of at least 302 sectors after
// their first index.
void NormalizeSourceToc(CCdxTOC& toc);

// Fills node with the entries of folder (recursively): 0, or the errno of a
// listing that failed.
int ScanFolder(CCdpFileSysNode* node, const std::string& folder);
