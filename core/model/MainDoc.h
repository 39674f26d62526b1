#pragma once
// The project document, as far as the model needs it: the file header, the
// packed flag and saved folder, the missing-file table, the media-path
// services and loading a project from memory. The application shell
// extends it.

#include <map>
#include <string>

#include "core/model/Project.h"
#include "services/AppContext.h"
#include "services/ExtUndo.h"
#include "platform/mfc/Document.h"

class CMainDoc : public CDocument,
                 public CExtUndo,
                 public IProjectListener,
                 public IVersionedDocument {
    DECLARE_DYNAMIC(CMainDoc)
public:
    static constexpr DWORD kMagic = 0xCEFABEBA;

    // The main document registers itself and its project with the
    // application context.
    explicit CMainDoc(BOOL registerMain = FALSE);
    CMainDoc(const CMainDoc&) = delete;
    CMainDoc& operator=(const CMainDoc&) = delete;
    ~CMainDoc() override;

    // File header, then the project body.
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    void OnProjectModified() override { m_bModified = TRUE; }
    double GetFileVersion() const override { return m_fileVersion; }

    CProject* GetProject() { return &m_project; }

    BOOL IsPacked() const { return m_bPacked; }
    void SetPacked(BOOL packed) { m_bPacked = packed; }
    const std::string& GetSavedFolder() const { return m_strSavedFolder; }
    void SetSavedFolder(const std::string& folder) { m_strSavedFolder = folder; }
    // Member names of a package being written, by media path.
    std::map<std::string, std::string>& GetPackingMap() { return m_packingMap; }

    std::string GetPackedPath(const std::string& path) const;
    static std::string StripPseudoFolder(const std::string& path);
    bool LookupMissingFile(const std::string& path, std::string& replacement) const;
    void AddMissingFile(const std::string& path);
    void SetMissingFileReplacement(const std::string& path, const std::string& replacement);

    // Records the document as an undo snapshot.
    void RecordUndo() { RecordSnapshot(); }

private:
    CProject m_project;
    BOOL m_bRegistered;
    double m_fileVersion = kCurrentBodyVersion;
    BOOL m_bPacked = FALSE;
    std::string m_strSavedFolder;
    std::map<std::string, std::string> m_missingFiles;  // lower-case path -> replacement
    std::map<std::string, std::string> m_packingMap;
};

// A new document read from a project file image (header and body), or null
// when the bytes are not a readable project. The caller owns the document.
CMainDoc* LoadProjectFromMemory(const void* data, int size);

namespace pixvane::model {
// The pseudo folder of media inside a packed project.
inline constexpr char kPseudoFolder[] = "Z:\\";
inline constexpr char kPackedFilesFolder[] = "Files\\";
// Reads a version text written with "%.2f": any non-digit is taken as the
// decimal separator. -1 when the text holds no number.
double ParseVersionText(const std::string& text);
}  // namespace pixvane::model
