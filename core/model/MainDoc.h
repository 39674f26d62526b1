#pragma once
// The project document: the project file's header and body, new, open and
// save, whether closing must ask to save, the media found missing while
// reading and the second reading once the user found them, undo and redo
// over whole-project snapshots, and documents read from memory.

#include <functional>
#include <map>
#include <string>

#include "core/model/DocumentPrompts.h"
#include "core/model/Project.h"
#include "platform/mfc/Document.h"
#include "services/AppContext.h"
#include "services/ExtUndo.h"

class CMainDoc : public CDocument,
                 public CExtUndo,
                 public IProjectListener,
                 public IVersionedDocument {
    DECLARE_DYNAMIC(CMainDoc)
public:
    static constexpr DWORD kMagic = 0xCEFABEBA;
    // Hints the document broadcasts to its views.
    static constexpr LPARAM kHintAll = 0, kHintPathChanged = 0x2109;

    // The main document registers itself and its project with the
    // application context.
    explicit CMainDoc(BOOL registerMain = FALSE);
    CMainDoc(const CMainDoc&) = delete;
    CMainDoc& operator=(const CMainDoc&) = delete;
    ~CMainDoc() override;

    // File header, then the project body.
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    void OnProjectModified() override;
    double GetFileVersion() const override { return m_fileVersion; }

    BOOL OnNewDocument() override;
    // Reads the project file; on failure the user is told why (unless they
    // declined to read an old file) and FALSE comes back.
    BOOL OnOpenDocument(const std::string& path) override;
    // Writes the project file whole or not at all; the modified flag is
    // cleared on success.
    BOOL OnSaveDocument(const std::string& path) override;
    // Non-zero to go on closing: at once while the project is pristine or
    // unmodified, else as the user answers the question to save.
    BOOL SaveModified() override;

    // Undo and redo commands: the document counts as modified afterwards and
    // the views are told everything changed.
    void OnEditUndo();
    void OnEditRedo();

    CProject* GetProject() { return &m_project; }
    BOOL IsPristine() const { return m_bPristine; }
    // The framework's, then hint 0x2109 to the views.
    void SetPathName(const std::string& path, BOOL addToRecent = TRUE) override;
    // Where the document's update hints go (the framework's views).
    void SetHintSink(std::function<void(LPARAM hint)> sink) { m_hintSink = std::move(sink); }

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
    const MissingMediaMap& GetMissingFiles() const { return m_missingFiles; }
    static std::string MissingKey(const std::string& path);

    // Documents read from memory never search for missing media.
    void SetReload(BOOL reload) { m_bReload = reload; }

private:
    // Reads the file, a second time when the search found replacements.
    // started: the file was opened, so the project was emptied.
    void ReadFile(const std::string& path, bool& started);
    void SearchMissingMedia();
    void UpdateViews(LPARAM hint);

    CProject m_project;
    BOOL m_bRegistered;
    BOOL m_bReload = FALSE;
    BOOL m_bPristine = TRUE;
    BOOL m_bOpenOk = TRUE;
    double m_fileVersion = kCurrentBodyVersion;
    BOOL m_bPacked = FALSE;
    std::string m_strSavedFolder;
    MissingMediaMap m_missingFiles;
    std::map<std::string, std::string> m_packingMap;
    std::function<void(LPARAM)> m_hintSink;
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
// The lowest file version that holds the saved folder and packed flag; older
// files are read only when the user agrees.
inline constexpr double kFolderHeaderVersion = 15.0;
}  // namespace pixvane::model
