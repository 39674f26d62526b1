/*
 * Keeps a project's disc output folder and gives access to the disc format settings. The static
 * accessors go to the application settings on each call, so projects share one format, while the
 * output folder belongs to the object and travels through its archive. An empty folder is a valid
 * state: GetOutputPath then builds one from the document's name.
 */
#include "core/model/BurnInfo.h"

#include "core/model/MainDoc.h"
#include "core/model/ModelUtil.h"
#include "services/AppContext.h"
#include "services/DecoratedString.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"

IMPLEMENT_SERIAL(CBurnInfo, CProjItem, 0)

int CBurnInfo::GetDiscType() {
    return GetSettingInt("DiscType", 0);
}
void CBurnInfo::SetDiscType(int type) {
    WriteSettingInt("DiscType", type);
}
BOOL CBurnInfo::IsPal() {
    return GetSettingInt("PAL", 0) != 0;
}
void CBurnInfo::SetPal(BOOL pal) {
    WriteSettingInt("PAL", pal);
}
BOOL CBurnInfo::IsWide() {
    return GetSettingInt("AspRatio", 0) == 1;
}
BOOL CBurnInfo::IsLpcmAudio() {
    // The setting has the opposite sense, so a missing value counts as 1 and yields FALSE.
    return GetSettingInt("DVDAudioMp2", 1) == 0;
}

void CBurnInfo::SetOutputPath(const std::string& path) {
    // '/' is this system's separator; folders from old projects may use '\'.
    m_strOutputPath = AddTrailingBackslash(path);
}

std::string CBurnInfo::GetOutputPath(BOOL* usedDefault) const {
    if (!m_strOutputPath.empty()) {
        if (usedDefault != nullptr)
            *usedDefault = FALSE;
        return AddTrailingBackslash(m_strOutputPath);
    }
    if (usedDefault != nullptr)
        *usedDefault = TRUE;
    std::string folder;
    GetUserFolder(4, folder, true);
    std::string name = GetDefaultName();
    if (name.empty())
        name = LoadDecoratedString(10265, 0);
    return AddTrailingBackslash(CombinePath(folder, name));
}

std::string CBurnInfo::MakeDefaultName(const std::string& documentPath) {
    if (documentPath.empty())
        return {};
    std::string name;
    GetFileName(documentPath, name);
    std::size_t dot = name.rfind('.');
    // Only the last extension goes, so "a.b.c" keeps "a.b"; a name such as ".abc" ends up empty.
    if (dot != std::string::npos)
        name.erase(dot);
    std::string kept;
    for (char c : name) {
        if (std::string_view(":\\/?*<>|").find(c) == std::string_view::npos)
            kept += c;
    }
    auto trimRight = [&](char c) {
        while (!kept.empty() && kept.back() == c)
            kept.pop_back();
    };
    auto trimLeft = [&](char c) {
        std::size_t n = 0;
        while (n < kept.size() && kept[n] == c)
            ++n;
        kept.erase(0, n);
    };
    // Dots go before spaces so that a mixed ending disappears: "Trip ..abc" has lost its extension
    // to become "Trip .", and is now cut to "Trip " and then "Trip".
    trimRight('.');
    trimRight(' ');
    trimLeft('.');
    trimLeft(' ');
    return kept;
}

std::string CBurnInfo::GetDefaultName() {
    CMainDoc* doc = GetAppContext()->GetDocument();
    return doc != nullptr ? MakeDefaultName(doc->GetPathName()) : std::string();
}

void CBurnInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_strOutputPath;
        return;
    }
    double v = pixvane::model::CheckBodyVersion(ar, "burn settings");
    if (v >= 10) {
        ar >> m_strOutputPath;
        return;
    }
    // Both strings are read to keep the archive in step, though only the first is used:
    // "C:/out/disc.iso" becomes "C:\out\disc.iso" and is cut to "C:\out\". Without a separator the
    // folder stays empty.
    ar >> m_strLegacyA >> m_strLegacyB;
    std::string a = m_strLegacyA;
    for (char& c : a) {
        if (c == '/')
            c = '\\';
    }
    std::size_t cut = a.rfind('\\');
    m_strOutputPath =
        cut == std::string::npos ? std::string() : AddTrailingBackslash(a.substr(0, cut + 1));
    m_strLegacyA.clear();
    m_strLegacyB.clear();
}
