#pragma once

// The document template: one kind of document with its frame and view, the
// resource id of their menu, accelerators and document string. The single
// document template keeps one document and one frame and reuses them for
// every new or opened file.

#include <functional>
#include <memory>
#include <string>

#include "platform/mfc/Document.h"

class CFrameWnd;
class CView;

// What a frame needs to build its view.
struct CCreateContext {
    std::function<CView*()> m_pNewViewClass;
    CDocument* m_pCurrentDoc = nullptr;
};

class CDocTemplate {
public:
    enum DocStringIndex {
        windowTitle = 0,
        docName = 1,
        fileNewName = 2,
        filterName = 3,
        filterExt = 4,
        regFileTypeId = 5,
        regFileTypeName = 6,
    };

    explicit CDocTemplate(UINT resourceId) : m_nIDResource(resourceId) {}
    virtual ~CDocTemplate() = default;
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    UINT GetResourceId() const { return m_nIDResource; }
    // One field of the document string (text resourceId, fields split at
    // '\n'); false when it is empty.
    bool GetDocString(std::string& text, DocStringIndex index) const;

    // A new document (path empty) or the file at path opened into the
    // document, shown in its frame. Null on failure, which the document has
    // reported.
    virtual CDocument* OpenDocumentFile(const std::string& path, BOOL makeVisible = TRUE) = 0;
    virtual CDocument* GetDocument() const = 0;
    virtual CFrameWnd* GetFrame() const = 0;
    virtual void CloseAllDocuments(BOOL endSession) = 0;
    virtual BOOL SaveAllModified() = 0;
    // The frame's window is gone.
    virtual void FrameDestroyed(CFrameWnd* frame) = 0;

protected:
    UINT m_nIDResource;
};

class CSingleDocTemplate : public CDocTemplate {
public:
    using DocFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;

    CSingleDocTemplate(UINT resourceId, DocFactory doc, FrameFactory frame, ViewFactory view);
    ~CSingleDocTemplate() override;

    CDocument* OpenDocumentFile(const std::string& path, BOOL makeVisible = TRUE) override;
    CDocument* GetDocument() const override { return m_pOnlyDoc.get(); }
    CFrameWnd* GetFrame() const override { return m_pFrame; }
    void CloseAllDocuments(BOOL endSession) override;
    BOOL SaveAllModified() override;
    void FrameDestroyed(CFrameWnd* frame) override;

private:
    void SetDefaultTitle(CDocument* doc);
    CFrameWnd* CreateNewFrame(CDocument* doc);

    DocFactory m_newDoc;
    FrameFactory m_newFrame;
    ViewFactory m_newView;
    std::unique_ptr<CDocument> m_pOnlyDoc;
    CFrameWnd* m_pFrame = nullptr;  // deletes itself with its window
};
