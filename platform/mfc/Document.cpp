/*
 * Takes a document through new, open, save and close, and reaches the user interface through one
 * shared set of hooks. Loading serialises straight from the file. Saving serialises into memory
 * first, so a Serialize that throws ends the save before the target is opened. The save command
 * runs DoFileSave, DoSave and OnSaveDocument in turn, and SaveModified enters the same path when
 * the user answers yes. A CException raised while loading or saving ends in
 * ReportSaveLoadException and a FALSE result.
 */
#include "platform/mfc/Document.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/mfc/Archive.h"
#include "platform/mfc/Exception.h"
#include "platform/mfc/File.h"
#include "platform/mfc/MemFile.h"
#include "platform/win/AtomicFile.h"

IMPLEMENT_DYNAMIC(CDocument, CObject)

BEGIN_COMMAND_MAP(CDocument, CCmdTarget)
ON_COMMAND(0xE103, OnFileSave)    // ID_FILE_SAVE
ON_COMMAND(0xE104, OnFileSaveAs)  // ID_FILE_SAVE_AS
END_COMMAND_MAP()

namespace {

// Message box kinds and answers (the window layer's numbers).
constexpr UINT kYesNoCancel = 0x3, kIconExclamation = 0x30;
constexpr int kYes = 6, kNo = 7;

// Built on first use, so hooks can be installed during static initialisation in whatever order it
// runs. Its pointers start null, which is why callers test a hook before using it.
CDocument::UiHooks& Hooks() {
    static CDocument::UiHooks hooks;
    return hooks;
}

// Replaces the first "%s" of format by arg.
std::string Format1(const std::string& format, const std::string& arg) {
    // With "Save changes to %s?" and "a.txt", at is 16 and the tail starts at 18, giving "Save
    // changes to a.txt?". A second mark stays in the text for a later call.
    const auto at = format.find("%s");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + arg + format.substr(at + 2);
}

}  // namespace

void CDocument::SetUiHooks(const UiHooks& hooks) {
    Hooks() = hooks;
}

const CDocument::UiHooks& CDocument::GetUiHooks() {
    return Hooks();
}

std::string CDocument::FrameworkText(UINT id, const char* fallback) {
    std::string text;
    // An empty text counts as not found, so the fallback is used then too.
    if (Hooks().loadText && Hooks().loadText(id, text) && !text.empty())
        return text;
    return fallback;
}

CDocument::~CDocument() = default;

void CDocument::SetPathName(const std::string& path, BOOL addToRecent) {
    std::error_code ec;
    std::filesystem::path full(path);
    // In /home, "docs/../a.txt" becomes "/home/a.txt". If the current folder cannot be had, the
    // path stays as given. An empty path clears both path and title and adds no recent entry.
    if (!path.empty() && full.is_relative()) {
        auto absolute = std::filesystem::absolute(full, ec);
        if (!ec)
            full = absolute.lexically_normal();
    }
    m_strPathName = full.string();
    SetTitle(full.filename().string());
    if (addToRecent && !m_strPathName.empty() && Hooks().addToRecent)
        Hooks().addToRecent(m_strPathName);
}

void CDocument::SetTitle(const std::string& title) {
    m_strTitle = title;
    if (Hooks().titleChanged)
        Hooks().titleChanged(this);
}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    // Comes after DeleteContents, so a change that an override of it marks does not leave the new
    // document modified.
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The path is not stored here or in OnSaveDocument; that is left to the caller, as DoSave does
// with SetPathName.
BOOL CDocument::OnOpenDocument(const std::string& path) {
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        ReportSaveLoadException(path, &error, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    // A file that cannot be opened has returned above, so the current contents outlive that
    // failure. From here on a failure leaves them deleted.
    DeleteContents();
    // The document counts as modified until loading has finished; only the success path below
    // clears the flag.
    SetModifiedFlag(TRUE);
    try {
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = this;
        // A file of zero length skips Serialize and still opens successfully, with the contents as
        // DeleteContents left them.
        if (file.GetLength() != 0)
            Serialize(ar);
        ar.Close();
        file.Close();
    } catch (const CException& e) {
        // The archive was local to the try block and is already destroyed when the file is
        // aborted.
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const std::string& path) {
    try {
        // The archive sees the target's path, so that what the document
        // writes about its own place names the real file, not the temporary.
        CMemFile image(0x8000);
        image.SetFilePath(path);
        CArchive ar(&image, CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        // Closed before the bytes are taken, so that length and data are those of the finished
        // archive. The view below owns nothing and relies on image staying alive.
        ar.Close();
        const std::string_view bytes(reinterpret_cast<const char*>(image.GetData()),
                                     std::size_t(image.GetLength()));
        pixvane::AtomicFile out;
        // The first step that fails stops the rest, so Commit is reached only after a successful
        // write. The error number goes into the exception as its errno, whose text joins the
        // message.
        if (!out.Open(path) || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
            CFileException e(CFileException::genericException, out.Error(), path);
            ReportSaveLoadException(path, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
            return FALSE;
        }
    } catch (const CException& e) {
        ReportSaveLoadException(path, &e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    DeleteContents();
}

// TRUE tells the caller it may go on, whether the document was saved, unchanged or given up.
BOOL CDocument::SaveModified() {
    if (!IsModified())
        return TRUE;
    std::string name = m_strPathName.empty()
                           ? m_strTitle
                           : std::filesystem::path(m_strPathName).filename().string();
    if (name.empty())
        name = FrameworkText(AFX_IDS_UNTITLED, "Untitled");
    const std::string text =
        Format1(FrameworkText(AFX_IDP_ASK_TO_SAVE, "Save changes to %s?"), name);
    if (!Hooks().messageBox)
        return TRUE;
    // After a yes the save decides, so cancelling the file name prompt also returns FALSE. Cancel
    // and any answer other than yes or no do the same.
    switch (Hooks().messageBox(text, kYesNoCancel | kIconExclamation)) {
        case kYes:
            return DoFileSave();
        case kNo:
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CDocument::DoSave(const std::string& path, BOOL replace) {
    std::string name = path;
    // The prompt starts from the current path, or from the title if there is none. Without the
    // hook an unnamed save fails.
    if (name.empty()) {
        name = m_strPathName;
        if (name.empty())
            name = m_strTitle;
        if (!Hooks().promptSaveName || !Hooks().promptSaveName(this, name))
            return FALSE;
    }
    if (!OnSaveDocument(name))
        return FALSE;
    // Reached only after a successful save, so a failed one keeps the old path and title.
    if (replace)
        SetPathName(name);
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    std::error_code ec;
    // Only the owner's write bit counts: mode 0444 & 0200 is 0, so a new name is asked for, while
    // 0644 leaves 0200 and saves in place. A file that has vanished is not read-only and is
    // written again under its path.
    const bool readOnly = !m_strPathName.empty() && std::filesystem::exists(m_strPathName, ec) &&
                          (std::filesystem::status(m_strPathName, ec).permissions() &
                           std::filesystem::perms::owner_write) == std::filesystem::perms::none;
    if (m_strPathName.empty() || readOnly)
        return DoSave(std::string());
    return DoSave(m_strPathName);
}

void CDocument::ReportSaveLoadException(const std::string& path, const CException* e, BOOL saving,
                                        UINT defaultId) {
    std::string text =
        Format1(FrameworkText(defaultId, saving ? "The file \"%s\" cannot be saved."
                                                : "The file \"%s\" cannot be opened."),
                path);
    // A null exception gives an empty cause, which adds no line but still fills a second mark.
    const std::string cause = e != nullptr && e->what() != nullptr ? e->what() : "";
    // The cause goes where the text has room for it, else on a line of its own.
    if (text.find("%s") != std::string::npos)
        text = Format1(text, cause);
    else if (!cause.empty())
        text += "\n" + cause;
    if (Hooks().messageBox)
        Hooks().messageBox(text, kIconExclamation);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject) {
    if (!Hooks().updateView)
        return;
    // A view may go while the others are told.
    const std::vector<CView*> views = m_viewList;
    // Each view is looked up in the live list just before its call, as an earlier call may have
    // removed it. Views added meanwhile are not told, and a null sender leaves no view out.
    for (CView* view : views)
        if (view != sender &&
            std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end())
            Hooks().updateView(view, sender, hint, hintObject);
}

void CDocument::AddView(CView* view) {
    // A view is listed once however often it is added, so it gets one update per round.
    if (std::find(m_viewList.begin(), m_viewList.end(), view) == m_viewList.end())
        m_viewList.push_back(view);
}

void CDocument::RemoveView(CView* view) {
    m_viewList.erase(std::remove(m_viewList.begin(), m_viewList.end(), view), m_viewList.end());
}
