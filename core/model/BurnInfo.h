#pragma once
// What a project stores about its disc output (the output folder), and the
// one place that reads and writes the disc format settings.

#include <string>

#include "core/model/ProjItem.h"

class CBurnInfo : public CProjItem {
    DECLARE_SERIAL(CBurnInfo)
public:
    CBurnInfo() = default;
    ~CBurnInfo() override = default;

    void Serialize(CArchive& ar) override;

    static int GetDiscType();
    static void SetDiscType(int type);
    static BOOL IsPal();
    static void SetPal(BOOL pal);
    static BOOL IsWide();
    static BOOL IsLpcmAudio();

    // Stored with '\' separators and one trailing '\'; empty stays empty.
    void SetOutputPath(const std::string& path);
    // The stored folder, or the default output folder (usedDefault = 1).
    std::string GetOutputPath(BOOL* usedDefault) const;
    const std::string& GetStoredOutputPath() const { return m_strOutputPath; }
    // The main document's file title made safe as a folder name.
    static std::string GetDefaultName();
    // The same rule over a given document path.
    static std::string MakeDefaultName(const std::string& documentPath);

    // What the next disc build makes (bits of the build task); not stored.
    int GetFlags() const { return m_nFlags; }
    void SetFlags(int flags) { m_nFlags = flags; }

    // The image and cue sheet of the VCD or SVCD to build or burn, chosen by
    // the checks before a start; not stored. Empty: the author's own names.
    void SetImagePaths(const std::string& cuePath, const std::string& imagePath) {
        m_strCuePath = cuePath;
        m_strImagePath = imagePath;
    }
    const std::string& GetCuePath() const { return m_strCuePath; }
    const std::string& GetImagePath() const { return m_strImagePath; }
    // 2 write, 4 a test write first; not stored.
    int GetWriteMode() const { return m_nWriteMode; }
    void SetWriteMode(int mode) { m_nWriteMode = mode; }
    // As the drive lists its speeds, 0 its fastest; the burn job writes at
    // it. Not stored: another machine's drive may not know the speed.
    int GetWriteSpeed() const { return m_nWriteSpeed; }
    void SetWriteSpeed(int speed) { m_nWriteSpeed = speed; }
    // The folder beside VIDEO_TS that holds the slides' source files.
    static const char* GetDataFolderName() { return "DATA"; }

private:
    std::string m_strLegacyA;
    std::string m_strLegacyB;
    std::string m_strOutputPath;
    int m_nFlags = 0;
    int m_nWriteMode = 2;
    int m_nWriteSpeed = 0;
    std::string m_strCuePath;
    std::string m_strImagePath;
};
