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

private:
    std::string m_strLegacyA;
    std::string m_strLegacyB;
    std::string m_strOutputPath;
    int m_nFlags = 0;
};
