/*
 * Looks for faces in the pictures that have none stored, as one background task in a progress
 * dialog. The constructor picks the items and, if any remain, hands the task to the base class;
 * otherwise DoModal answers IDOK at once. The dialog owns the task but not the items, which must
 * outlive it.
 */
#include "dialogs/DlgFaceDetect.h"

#include "core/model/AlbumItem.h"
#include "services/DecoratedString.h"

class CDlgFaceDetect::CFaceDetectThread : public CAsyncThread {
public:
    CFaceDetectThread() : CAsyncThread(WM_USER + 300) {}
    // Run reads items, so the thread must have ended before that member is destroyed; the base
    // destructor would be too late.
    ~CFaceDetectThread() override { StopAndWait(); }

    std::vector<CAlbumItem*> items;

protected:
    int Run() override {
        SetDetail(LoadDecoratedString(kDetail, 0x08).c_str());
        const int n = static_cast<int>(items.size());
        for (int i = 0; i < n; ++i) {
            // Asked only between pictures, so a cancel waits for the current one to finish.
            if (IsAborted())
                break;
            // A picture that does not open simply gets no faces.
            items[static_cast<std::size_t>(i)]->DetectFacesOnBitmap(nullptr);
            // Three items report 33, 66 and 100.
            SetProgress(static_cast<int>((i + 1) * 100.0 / n));
        }
        SetEndState(0, nullptr);
        return 0;
    }
};

CDlgFaceDetect::CDlgFaceDetect(const std::vector<CAlbumItem*>& items)
    : CDlgProcessCtrl(nullptr, nullptr), m_task(std::make_unique<CFaceDetectThread>()) {
    for (CAlbumItem* item : items)
        if (item != nullptr && !item->HasFaces())
            m_task->items.push_back(item);
    if (m_task->items.empty()) {
        // With m_task and m_tasks both null, DoModal and GetPending know that there is nothing to
        // do.
        m_task.reset();
        return;
    }
    m_tasks = std::make_unique<TaskList>(1, m_task.get());
    SetTasks(m_tasks.get());
}

CDlgFaceDetect::~CDlgFaceDetect() = default;

const std::vector<CAlbumItem*>& CDlgFaceDetect::GetPending() const {
    static const std::vector<CAlbumItem*> none;
    return m_task ? m_task->items : none;
}

INT_PTR CDlgFaceDetect::DoModal() {
    if (!m_tasks)
        return IDOK;
    return CDlgProcessCtrl::DoModal();
}

BOOL CDlgFaceDetect::OnInitDialog() {
    const BOOL result = CDlgProcessCtrl::OnInitDialog();
    SetWindowText(GetFixedTitle().c_str());
    return result;
}

std::string CDlgFaceDetect::GetFixedTitle() const {
    return LoadResText(kTitle);
}
