/*
 * Creates, opens, saves and closes projects. Serialize handles a header and then the project body
 * for files, memory images and undo snapshots alike; an archive whose m_pDocument is this document
 * is not a snapshot. OnOpenDocument drives ReadFile, which may read twice: unreadable media paths
 * gather in m_missingFiles, the prompts supply replacements, and m_bReload asks for the second
 * pass. The media path functions rely on m_bPacked and m_strSavedFolder during a pass, so the
 * header must come before the body. Snapshots are suspended while a project is built, then one is
 * pushed to start the history.
 */
#include "core/model/MainDoc.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <new>
#include <system_error>
#include <vector>

#include "core/model/ModelUtil.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "platform/win/AsciiCase.h"
#include "platform/win/AtomicFile.h"
#include "resources/ResourceLibrary.h"
#include "util/FileUtil.h"

using namespace pixvane::model;

IMPLEMENT_DYNAMIC(CMainDoc, CDocument)

namespace {

constexpr UINT kTextOldFile = 10274, kTextCannotWrite = 10141, kTextFailedToOpen = 61697;
constexpr int kIdOk = 1, kAnswerNo = 2;

IDocumentPrompts* g_prompts = nullptr;

// Without a user interface: old files are read, nothing is searched, and
// what goes wrong is written where a person running the program sees it.
class QuietPrompts : public IDocumentPrompts {
public:
    // Any answer other than kAnswerNo lets Serialize go on with an old file.
    int AskYesNo(const char*, const std::string&) override { return 1; }
    // Anything but kIdOk counts as no replacements, so no second reading follows.
    int SearchMissingMedia(MissingMediaMap&) override { return 2; }
    void ReportError(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    // 0 lets SaveModified go on closing without saving.
    int AskSaveChanges(const std::string&) override { return 0; }
};

IDocumentPrompts& Prompts() {
    static QuietPrompts quiet;
    return g_prompts != nullptr ? *g_prompts : quiet;
}

// Falls back to the built-in English text when the resource is absent or empty, so a message is
// never blank for want of resources.
std::string Text(UINT id, const char* fallback) {
    std::string text;
    if (!pixvane::res::LoadText(id, text) || text.empty())
        text = fallback;
    return text;
}

// The text's first "%s" replaced by each argument in turn.
std::string Format(std::string text, std::initializer_list<std::string> args) {
    std::size_t from = 0;
    for (const std::string& arg : args) {
        std::size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, arg);
        // The search resumes after the inserted text, so a path that itself contains "%s" is not
        // filled with the next argument.
        from = at + arg.size();
    }
    return text;
}

// What went wrong, without the file name the exception's text starts with.
std::string CauseOf(const std::exception& e, const std::string& path) {
    std::string what = e.what();
    // Only a prefix at the very start is cut; a text with neither prefix comes back whole.
    for (const std::string& prefix : {path + ": ", std::string("(no file): ")})
        if (what.compare(0, prefix.size(), prefix) == 0)
            return what.substr(prefix.size());
    return what;
}

std::string FailedToOpen(const std::string& path, const std::string& cause) {
    return Format(Text(kTextFailedToOpen, "The project \"%s\" cannot be opened: %s."),
                  {path, cause});
}

// Keeps the wait cursor up while a file is read.
struct WaitScope {
    WaitScope() { Prompts().BeginWait(); }
    // Being a destructor, this also runs when reading throws, so the wait cursor does not stay up.
    ~WaitScope() { Prompts().EndWait(); }
};

}  // namespace

// The pointer is kept but not owned: the object must outlive its use here. Null brings back the
// quiet prompts.
void SetDocumentPrompts(IDocumentPrompts* prompts) {
    g_prompts = prompts;
}

namespace pixvane::model {

// "14,25" gives whole 14, skips the comma and adds 2 x 0.1 and 5 x 0.01 for about 14.25. Reading
// stops at the next non-digit, and text after it is ignored.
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

CMainDoc::CMainDoc(BOOL registerMain) : CExtUndo(4, 0x8000), m_bRegistered(registerMain) {
    // Listening to the project brings its changes to OnProjectModified, which marks the document
    // and records a snapshot.
    m_project.AddListener(this);
    if (registerMain) {
        GetAppContext()->SetProject(&m_project);
        GetAppContext()->SetDocument(this);
    }
}

CMainDoc::~CMainDoc() {
    if (m_bRegistered) {
        // Clears the context only where it still points here, so a document or project registered
        // later is left in place.
        if (GetAppContext()->GetDocument() == this)
            GetAppContext()->SetDocument(nullptr);
        if (GetAppContext()->GetProject() == &m_project)
            GetAppContext()->SetProject(nullptr);
    }
}

void CMainDoc::OnProjectModified() {
    m_bModified = TRUE;
    m_bPristine = FALSE;
    PushSnapshot();
}

void CMainDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // A packed save keeps the folder already set through SetSavedFolder; a plain save records
        // the folder of the target file.
        if (ar.m_pDocument == this && !m_bPacked) {
            std::string folder;
            if (!ar.GetFileName().empty())
                GetFolderPath(ar.GetFileName(), folder);
            m_strSavedFolder = folder;
        }
        // "%.2f" in the C locale, whatever locale the process runs in.
        char version[32];
        auto result = std::to_chars(version, version + sizeof version, kCurrentBodyVersion,
                                    std::chars_format::fixed, 2);
        // Snapshots have no file, so no folder.
        const std::string& folder = ar.m_pDocument == this ? m_strSavedFolder : std::string();
        // to_chars writes no terminating zero, so the text is built from the range up to
        // result.ptr.
        ar << kMagic << std::string(version, result.ptr) << folder
           << (ar.m_pDocument == this ? m_bPacked : FALSE);
        m_project.Serialize(ar);
        // Cleared only after the body, since WriteMediaPath checks the flag for each path. The
        // next save is then a plain one unless SetPacked is called again.
        m_bPacked = FALSE;
        return;
    }
    DWORD magic = 0;
    ar >> magic;
    if (magic != kMagic)
        ThrowArchive(ar, CArchiveException::badIndex, "not a project file (no project header)");
    std::string versionText;
    ar >> versionText;
    double version = ParseVersionText(versionText);
    // Also catches a text without a number, for which ParseVersionText returns -1.
    if (version <= 0 || version > kMaxBodyVersion)
        ThrowArchive(ar, CArchiveException::badSchema,
                     "unsupported project version \"" + versionText + "\"");
    m_fileVersion = version;
    if (version < kFolderHeaderVersion &&
        Prompts().AskYesNo("WarnOldJQZ",
                           Text(kTextOldFile, "This project was saved by an older version.")) ==
            kAnswerNo) {
        // Tells OnOpenDocument that the user declined, so the exception that ends the reading is
        // not reported as an error.
        m_bOpenOk = FALSE;
        AfxThrowArchiveException(CArchiveException::none, ar.GetFileName());
    }
    m_strSavedFolder.clear();
    m_bPacked = FALSE;
    // Both values must be in place before the body is read, because ReadMediaPath uses them to
    // resolve packed paths.
    if (version >= kFolderHeaderVersion)
        ar >> m_strSavedFolder >> m_bPacked;
    m_project.Serialize(ar);
    // Snapshots carry no document and never search: their paths were
    // settled when the project was opened.
    if (ar.m_pDocument == this && !m_bReload)
        SearchMissingMedia();
    m_bPacked = FALSE;
}

void CMainDoc::SearchMissingMedia() {
    if (m_missingFiles.empty())
        return;
    // The prompts fill in replacements in the map itself. A single non-empty one is enough to ask
    // ReadFile for a second pass.
    if (Prompts().SearchMissingMedia(m_missingFiles) == kIdOk) {
        m_bReload = FALSE;
        for (const auto& entry : m_missingFiles)
            if (!entry.second.replacement.empty())
                m_bReload = TRUE;
    }
    // Cleared even when the search is cancelled, which makes OnOpenDocument mark the project as
    // modified.
    m_bPristine = FALSE;
}

// Leaves m_missingFiles and m_bReload alone: ReadFile calls this between its two passes, and the
// second pass still needs the replacements.
void CMainDoc::DeleteContents() {
    m_project.DeleteContents();
    m_packingMap.clear();
    m_bPacked = FALSE;
    m_fileVersion = kCurrentBodyVersion;
}

BOOL CMainDoc::OnNewDocument() {
    DeleteContents();
    m_bModified = FALSE;
    m_strPathName.clear();
    m_missingFiles.clear();
    m_bReload = FALSE;
    // Building the default album must not leave steps to undo; the finished state is pushed once,
    // after the history is cleared.
    SuspendSnapshots();
    m_project.NewGroupAlbum();
    ResumeSnapshots();
    ClearAll();
    PushSnapshot();
    // Set again because changes to the project while it is built can reach OnProjectModified,
    // which raises the flag.
    m_bModified = FALSE;
    m_bPristine = TRUE;
    m_bPacked = FALSE;
    return TRUE;
}

void CMainDoc::ReadFile(const std::string& path, bool& started) {
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error))
        throw error;
    // Set only once the file is open, so a failed open leaves the current project untouched.
    started = true;
    DeleteContents();
    m_bModified = TRUE;
    m_missingFiles.clear();
    m_bReload = FALSE;
    WaitScope wait;
    auto readOnce = [&] {
        // A file of zero length opens as an empty project instead of failing on the absent header.
        if (file.GetLength() == 0)
            return;
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    };
    readOnce();
    // m_bReload stays set during the second pass, so Serialize does not search again, while
    // ReadMediaPath picks the replacements out of m_missingFiles. Both are cleared only
    // afterwards.
    if (m_bReload) {
        DeleteContents();
        file.SeekToBegin();
        readOnce();
        m_bReload = FALSE;
        m_missingFiles.clear();
    }
    file.Close();
    m_bModified = FALSE;
}

BOOL CMainDoc::OnOpenDocument(const std::string& path) {
    // Kept for the failure path; during reading the flag serves to show whether a search took
    // place.
    const BOOL pristine = m_bPristine;
    m_bPristine = TRUE;
    m_bOpenOk = TRUE;
    bool opened = false, started = false;
    std::string cause;
    // Reading sends no snapshot of its own: the history starts afresh once
    // the whole project is in.
    SuspendSnapshots();
    try {
        ReadFile(path, started);
        opened = true;
    } catch (const CException& e) {
        cause = CauseOf(e, path);
    } catch (const std::bad_alloc&) {
        cause = "not enough memory";
    }
    ResumeSnapshots();
    // A search left unfinished must not come back on the next undo, nor a
    // reload flag make the next open skip its search.
    m_missingFiles.clear();
    m_bReload = FALSE;
    if (opened) {
        // A search has run, so the project may differ from its file and closing should ask to
        // save.
        if (!m_bPristine)
            m_bModified = TRUE;
        ClearAll();
        PushSnapshot();
        return TRUE;
    }
    // Drops a half-read project. If the file never opened, the previous project is still whole and
    // stays.
    if (started)
        DeleteContents();
    m_bPristine = pristine;
    if (m_bOpenOk)
        Prompts().ReportError(FailedToOpen(path, cause));
    return FALSE;
}

BOOL CMainDoc::OnSaveDocument(const std::string& path) {
    std::string cause;
    try {
        // The whole file is built in memory first, so an error in Serialize happens before the
        // target is opened.
        CMemFile mem(0x8000);
        mem.SetFilePath(path);  // the header's saved folder is the target's
        {
            CArchive ar(&mem, CArchive::store, 4096);
            ar.m_pDocument = this;
            Serialize(ar);
            ar.Close();
        }
        // The archive buffers its output, so it has to be closed before the bytes are taken.
        const std::vector<BYTE> bytes = mem.Detach();
        pixvane::AtomicFile out;
        if (out.Open(path) && out.Write(bytes.data(), bytes.size()) && out.Commit()) {
            m_bModified = FALSE;
            return TRUE;
        }
        cause = std::system_category().message(out.Error());
    } catch (const CException& e) {
        cause = CauseOf(e, path);
    } catch (const std::bad_alloc&) {
        cause = "not enough memory";
    }
    // An exception inside Serialize skips its own reset, and the flag would otherwise carry over
    // to the next save.
    m_bPacked = FALSE;
    Prompts().ReportError(
        Format(Text(kTextCannotWrite, "The file \"%s\" cannot be written."), {path}) + "\n" +
        cause);
    return FALSE;
}

BOOL CMainDoc::SaveModified() {
    if (m_bPristine || !m_bModified)
        return TRUE;
    std::string title = GetTitle();
    if (!m_strPathName.empty())
        GetFileName(m_strPathName, title);
    switch (Prompts().AskSaveChanges(title)) {
        case 1:
            // An untitled project asks for its name, as any first save does.
            return DoFileSave();
        case 0:
            return TRUE;
        default:
            return FALSE;
    }
}

void CMainDoc::OnEditUndo() {
    try {
        Undo();
    } catch (const CException& e) {
        Prompts().ReportError(e.what());
    }
    // Done after a failed undo as well, as the project may have been partly replaced by then.
    m_bModified = TRUE;
    UpdateViews(kHintAll);
}

void CMainDoc::OnEditRedo() {
    try {
        Redo();
    } catch (const CException& e) {
        Prompts().ReportError(e.what());
    }
    m_bModified = TRUE;
    UpdateViews(kHintAll);
}

void CMainDoc::SetPathName(const std::string& path, BOOL addToRecent) {
    CDocument::SetPathName(path, addToRecent);
    UpdateViews(kHintPathChanged);
}

void CMainDoc::UpdateViews(LPARAM hint) {
    if (m_hintSink)
        m_hintSink(hint);
    UpdateAllViews(nullptr, hint, nullptr);
}

// Without an entry in the packing map, C:\Pics\a.jpg becomes Z:\Files\a.jpg; an entry replaces the
// last part with its own name. An empty path stays empty.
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

// Z:\Files\a.jpg becomes Files\a.jpg. The drive letter may be in either case and the slash of
// either kind; other paths come back unchanged.
std::string CMainDoc::StripPseudoFolder(const std::string& path) {
    if (path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/'))
        return path.substr(3);
    return path;
}

// Folds case so that C:\A.jpg and c:\a.JPG share one entry. Lookups and inserts must both go
// through this key.
std::string CMainDoc::MissingKey(const std::string& path) {
    std::string key = path;
    for (char& c : key)
        c = pixvane::ascii::ToUpper(c);
    return key;
}

// True means only that the path is listed; the replacement may still be empty, so the caller has
// to check it.
bool CMainDoc::LookupMissingFile(const std::string& path, std::string& replacement) const {
    auto it = m_missingFiles.find(MissingKey(path));
    if (it == m_missingFiles.end())
        return false;
    replacement = it->second.replacement;
    return true;
}

void CMainDoc::AddMissingFile(const std::string& path) {
    // Overwrites an existing entry, including any replacement it held.
    m_missingFiles[MissingKey(path)] = MissingMedia{path, std::string()};
}

void CMainDoc::SetMissingFileReplacement(const std::string& path, const std::string& replacement) {
    m_missingFiles[MissingKey(path)] = MissingMedia{path, replacement};
}

CMainDoc* LoadProjectFromMemory(const void* data, int size) {
    if (data == nullptr || size < 0)
        return nullptr;
    // Created unregistered, so the application context keeps pointing at the main document.
    std::unique_ptr<CMainDoc> doc(new (std::nothrow) CMainDoc(FALSE));
    if (!doc)
        return nullptr;
    // With the flag set, Serialize skips the search for missing media.
    doc->SetReload(TRUE);
    // A document read from memory keeps no history.
    doc->SuspendSnapshots();
    try {
        CMemFile file(data, static_cast<std::size_t>(size));
        file.SetFilePath("Z:\\1.jqz");
        CArchive ar(&file, CArchive::load, 4096);
        ar.m_pDocument = doc.get();
        doc->Serialize(ar);
        ar.Close();
    } catch (const CException&) {
        doc->DeleteContents();
        return nullptr;
    } catch (const std::bad_alloc&) {
        doc->DeleteContents();
        return nullptr;
    }
    return doc.release();
}
