#pragma once
// The burn job: writes a finished disc build (a VCD/SVCD image given by its
// cue sheet, or the folder that holds VIDEO_TS and AUDIO_TS) to one drive of
// the burner plug-in, on its own worker. The plug-in reports through the
// job's progress operations; the owner window hears of it through the
// worker messages (WM_ASYNC_PROGRESS).

#include <memory>
#include <string>

#include "output/plugin/IBurn.h"
#include "services/AsyncThread.h"

class CBurner : public CAsyncThread {
public:
    explicit CBurner(IBurnDrive* drive);
    // Stops a running job first: Run uses this object to the end.
    ~CBurner() override;
    CBurner(const CBurner&) = delete;
    CBurner& operator=(const CBurner&) = delete;

    // speed as the drive lists its speeds (0: its fastest); writeMode is the
    // plug-in's.
    void SetImageJob(const std::string& cuePath, int speed, int test, int writeMode, int erase);
    // extraFolder: one more folder of the source folder for the disc
    // (empty or "DATA").
    void SetFolderJob(const std::string& folder, const std::string& extraFolder, int speed,
                      int test, int erase);

    // The plug-in's detail texts; a test write marks them as such.
    void SetDetail(const char* text) override;

    int GetKind() const { return m_kind; }
    const std::string& GetSource() const { return m_source; }
    const std::string& GetExtraFolder() const { return m_extraFolder; }
    int GetSpeed() const { return m_speed; }
    int GetTest() const { return m_test; }
    int GetErase() const { return m_erase; }
    IBurnDrive* GetDrive() const { return m_drive; }

protected:
    int Run() override;

private:
    int Write(const std::string& volumeLabel);
    // The end text of a plug-in result that is neither done nor cancelled.
    std::string FailureText(int result);

    IBurnDrive* m_drive;  // the burn page's, not owned
    std::string m_source;
    std::string m_extraFolder;
    int m_kind = 0;  // 0 image, 1 folder
    int m_speed = 0;
    int m_test = 0;  // worker thread only while the job runs
    int m_writeMode = 0;
    int m_erase = 0;
};

// A job for the drive; null without one. The caller deletes it once the
// job has ended.
std::unique_ptr<CBurner> CreateBurner(IBurnDrive* drive);
