/*
 * Opens new and existing files into one reused document and one reused frame. OpenDocumentFile is
 * the main path: it lets the document save its old contents, makes the document and then the frame
 * where they are lacking, loads, and last starts the views. The template owns the document through
 * m_pOnlyDoc, but m_pFrame is a bare pointer to a frame that deletes itself, so FrameDestroyed has
 * to clear it.
 */
#include "platform/ui/DocTemplate.h"

#include "platform/ui/FrameWnd.h"
#include "platform/ui/View.h"
#include "platform/ui/WinApp.h"

// Skips index newlines, then takes the text up to the next one or the end. With "App\nDoc\nNew"
// and index 1, start becomes 4 and end 7, which gives "Doc"; index 3 runs out of newlines and
// returns false with text cleared.
bool CDocTemplate::GetDocString(std::string& text, DocStringIndex index) const {
    const std::string all = AfxLoadText(m_nIDResource, "");
    std::size_t start = 0;
    for (int k = 0; k < index; ++k) {
        const auto nl = all.find('\n', start);
        if (nl == std::string::npos) {
            text.clear();
            return false;
        }
        start = nl + 1;
    }
    const auto end = all.find('\n', start);
    text = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !text.empty();
}

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, DocFactory doc, FrameFactory frame,
                                       ViewFactory view)
    : CDocTemplate(resourceId),
      m_newDoc(std::move(doc)),
      m_newFrame(std::move(frame)),
      m_newView(std::move(view)) {}

// The frame's back pointer is cleared before its window goes, so the frame cannot reach a template
// that is half destroyed. The document is freed only after this body, as a member, and so outlives
// the DestroyWindow call.
CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pFrame) {
        m_pFrame->m_pTemplate = nullptr;
        m_pFrame->DestroyWindow();
    }
    if (m_pOnlyDoc)
        m_pOnlyDoc->m_pDocTemplate = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* doc) {
    std::string title;
    if (!GetDocString(title, docName))
        title = CDocument::FrameworkText(AFX_IDS_UNTITLED, "Untitled");
    doc->SetTitle(title);
}

CFrameWnd* CSingleDocTemplate::CreateNewFrame(CDocument* doc) {
    CFrameWnd* frame = m_newFrame ? m_newFrame() : nullptr;
    if (!frame)
        return nullptr;
    frame->m_pTemplate = this;
    // The context lives on this stack frame, so it is valid only while LoadFrame runs.
    CCreateContext context;
    context.m_pNewViewClass = m_newView;
    context.m_pCurrentDoc = doc;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame that failed to create deletes itself once its window is
        // gone; one that never had a window is ours to delete.
        frame->m_pTemplate = nullptr;
        if (frame->GetSafeHwnd())
            frame->DestroyWindow();
        else
            delete frame;
        return nullptr;
    }
    return frame;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const std::string& path, BOOL makeVisible) {
    bool created = false;
    bool frameCreated = false;
    CDocument* doc = m_pOnlyDoc.get();
    if (doc) {
        if (!doc->SaveModified())
            return nullptr;
    } else {
        if (!m_newDoc)
            return nullptr;
        // The document must exist before the frame, because CreateNewFrame passes it on in the
        // creation context.
        m_pOnlyDoc.reset(m_newDoc());
        doc = m_pOnlyDoc.get();
        if (!doc)
            return nullptr;
        doc->m_pDocTemplate = this;
        created = true;
    }
    if (!m_pFrame) {
        m_pFrame = CreateNewFrame(doc);
        if (!m_pFrame) {
            // Only a document made in this call is dropped; one that was already there stays.
            if (created)
                m_pOnlyDoc.reset();
            return nullptr;
        }
        frameCreated = true;
    }
    if (path.empty()) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            if (frameCreated)
                m_pFrame->DestroyWindow();
            return nullptr;
        }
    } else {
        const BOOL wasModified = doc->IsModified();
        if (!doc->OnOpenDocument(path)) {
            // The document has told the user why.
            if (frameCreated) {
                m_pFrame->DestroyWindow();
            } else if (!doc->IsModified()) {
                doc->SetModifiedFlag(wasModified);  // the old document is untouched
            } else {
                // The old contents are gone: leave an empty project.
                SetDefaultTitle(doc);
                doc->OnNewDocument();
                doc->UpdateAllViews(nullptr, 0, nullptr);
            }
            return nullptr;
        }
        doc->SetPathName(path, TRUE);
    }
    if (frameCreated) {
        // Set before InitialUpdateFrame, so the application already has a main window when the
        // views first update. An existing main window is kept.
        if (CWinApp* app = AfxGetApp(); app && !app->m_pMainWnd)
            app->m_pMainWnd = m_pFrame;
        m_pFrame->InitialUpdateFrame(doc, makeVisible);
    } else {
        // The same frame shows a new document: its views start over.
        for (CView* view : doc->GetViews())
            view->OnInitialUpdate();
        m_pFrame->OnUpdateFrameTitle(TRUE);
    }
    return doc;
}

void CSingleDocTemplate::CloseAllDocuments(BOOL) {
    if (m_pOnlyDoc)
        m_pOnlyDoc->OnCloseDocument();
}

BOOL CSingleDocTemplate::SaveAllModified() {
    // Without a document there is nothing to save, which counts as success.
    return m_pOnlyDoc ? m_pOnlyDoc->SaveModified() : TRUE;
}

void CSingleDocTemplate::FrameDestroyed(CFrameWnd* frame) {
    if (m_pFrame == frame)
        m_pFrame = nullptr;
}
