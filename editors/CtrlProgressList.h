#pragma once

// The task log of the progress dialogs: a two-column report list whose
// current row shows a progress bar in its second column while its step
// runs, and the step's result there once it has ended.

#include <map>
#include <string>

#include "platform/ui/ListCtrl.h"

class CCtrlProgressList : public CListCtrl {
public:
    CCtrlProgressList();
    ~CCtrlProgressList() override;

    // Always a report list that shows its selection.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // A new current row with text; with progress its second column is a bar at 0.
    void AddRow(const std::string& text, BOOL progress);
    // The current row's bar, at most 100; drawn at once.
    void SetProgress(int percent);
    // The current row's bar gives way to result; a non-empty next text
    // follows as a new current row without a bar.
    void EndRow(const std::string& result, const std::string& next);
    void Reset();

    int GetCurrentRow() const { return m_current; }
    bool HasBar(int row) const { return m_bars.count(row) != 0; }
    // The bar's value, -1 for a row without one.
    int GetBarValue(int row) const;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    int m_current = -1;
    std::map<int, int> m_bars;  // row -> percent
};
