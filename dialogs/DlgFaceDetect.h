#pragma once

// Finds the faces of picture items before a pan-and-zoom that keeps them in
// view, with the compact progress dialog. Items whose faces are stored are
// skipped; with nothing to do the dialog never shows.

#include <memory>
#include <vector>

#include "wizards/DlgProcessCtrl.h"

class CAlbumItem;

class CDlgFaceDetect : public CDlgProcessCtrl {
public:
    static constexpr UINT kTitle = 10532, kDetail = 10533;

    explicit CDlgFaceDetect(const std::vector<CAlbumItem*>& items);
    ~CDlgFaceDetect() override;

    // IDOK when every item was looked at (at once when none needed it),
    // IDCANCEL after a confirmed cancel, 3 on failure.
    INT_PTR DoModal() override;
    // The items the task will look at, in order.
    const std::vector<CAlbumItem*>& GetPending() const;

protected:
    BOOL OnInitDialog() override;
    std::string GetFixedTitle() const override;

private:
    class CFaceDetectThread;
    std::unique_ptr<CFaceDetectThread> m_task;
    std::unique_ptr<TaskList> m_tasks;
};
