#include "core/model/MainDoc.h"

#include <cctype>
#include <charconv>

#include "core/model/ModelUtil.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "platform/win/AsciiCase.h"
#include "util/FileUtil.h"

using namespace pixvane::model;

IMPLEMENT_DYNAMIC(CMainDoc, CDocument)

using pixvane::ascii::Lower;

namespace pixvane::model {

double ParseVersionText(const std::string& text) {
    double whole = 0;
    std::size_t i = 0;
    bool digits = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        whole = whole * 10 + (text[i] - '0');
        digits = true;
    }
    double fraction = 0, scale = 1;
    if (i < text.size()) {
        ++i;  // the separator, whatever the writer's locale made it
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            scale /= 10;
            fraction += (text[i] - '0') * scale;
            digits = true;
        }
    }
    return digits ? whole + fraction : -1.0;
}

}  // namespace pixvane::model

CMainDoc::CMainDoc(BOOL registerMain) : CExtUndo(4, 64 * 1024), m_bRegistered(registerMain) {
    m_project.AddListener(this);
    if (registerMain) {
        GetAppContext()->SetProject(&m_project);
        GetAppContext()->SetDocument(this);
    }
}

CMainDoc::~CMainDoc() {
    if (m_bRegistered) {
        if (GetAppContext()->GetDocument() == this)
            GetAppContext()->SetDocument(nullptr);
        if (GetAppContext()->GetProject() == &m_project)
            GetAppContext()->SetProject(nullptr);
    }
}

void CMainDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        if (ar.m_pDocument == this && !ar.GetFileName().empty() && !m_bPacked) {
            std::string folder;
            GetFolderPath(ar.GetFileName(), folder);
            m_strSavedFolder = folder;
        }
        // "%.2f" in the C locale, whatever locale the process runs in.
        char version[32];
        auto result = std::to_chars(version, version + sizeof version, kCurrentBodyVersion,
                                    std::chars_format::fixed, 2);
        ar << kMagic << std::string(version, result.ptr) << m_strSavedFolder << m_bPacked;
        m_project.Serialize(ar);
        return;
    }
    DWORD magic = 0;
    ar >> magic;
    if (magic != kMagic)
        ThrowArchive(ar, CArchiveException::badClass, "not a project file (no project header)");
    std::string versionText;
    ar >> versionText;
    double version = ParseVersionText(versionText);
    if (version <= 0 || version > kMaxBodyVersion)
        ThrowArchive(ar, CArchiveException::badSchema,
                     "unsupported project version \"" + versionText + "\"");
    m_fileVersion = version;
    if (version >= 15) {
        ar >> m_strSavedFolder >> m_bPacked;
    } else {
        m_strSavedFolder.clear();
        m_bPacked = FALSE;
    }
    m_project.Serialize(ar);
}

void CMainDoc::DeleteContents() {
    m_project.DeleteContents();
    m_missingFiles.clear();
    m_packingMap.clear();
    m_bPacked = FALSE;
    m_fileVersion = kCurrentBodyVersion;
}

std::string CMainDoc::GetPackedPath(const std::string& path) const {
    if (path.empty())
        return path;
    std::string name;
    auto it = m_packingMap.find(path);
    if (it != m_packingMap.end())
        name = it->second;
    else
        GetFileName(path, name);
    return std::string(kPseudoFolder) + kPackedFilesFolder + name;
}

std::string CMainDoc::StripPseudoFolder(const std::string& path) {
    if (path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/'))
        return path.substr(3);
    return path;
}

bool CMainDoc::LookupMissingFile(const std::string& path, std::string& replacement) const {
    auto it = m_missingFiles.find(Lower(path));
    if (it == m_missingFiles.end())
        return false;
    replacement = it->second;
    return true;
}

void CMainDoc::AddMissingFile(const std::string& path) {
    m_missingFiles[Lower(path)] = std::string();
}

void CMainDoc::SetMissingFileReplacement(const std::string& path, const std::string& replacement) {
    m_missingFiles[Lower(path)] = replacement;
}

CMainDoc* LoadProjectFromMemory(const void* data, int size) {
    if (data == nullptr || size < 0)
        return nullptr;
    auto doc = std::make_unique<CMainDoc>(FALSE);
    try {
        CMemFile file(data, static_cast<std::size_t>(size));
        file.SetFilePath("Z:\\1.jqz");
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = doc.get();
        doc->Serialize(ar);
        ar.Close();
    } catch (const CException&) {
        doc->DeleteContents();
        return nullptr;
    }
    return doc.release();
}
