#pragma once

// The tip of the day: one tip after another from the tip file in the
// program folder, continuing where the last showing stopped (profile
// section "Tip": "FilePos", reset when the file's "TimeStamp" changes), and
// the choice whether it shows at start-up ("StartUp").

#include <array>
#include <cstdio>
#include <string>

#include <QWidget>  // the combo box's hosted widget

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlComboBox.h"
#include "dialogs/DlgWhite.h"
#include "platform/gdi/Icon.h"
#include "platform/ui/Static.h"

// The tip's display: the grey band with the icon, the title over a rule,
// and the tip wrapped into at most 10 lines of about 50 characters.
class CStartupTip : public CStatic {
public:
    static constexpr int kLines = 10;
    static constexpr int kLineBytes = 100;  // the text and its terminating zero
    static constexpr int kWrap = 50;

    ~CStartupTip() override;
    void SetTipText(const char* text);
    void SetIcon(unsigned iconId);

    int GetLineCount() const { return m_lineCount; }
    const std::string& GetLine(int i) const { return m_lines[size_t(i)]; }

protected:
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;

private:
    HICON m_icon = nullptr;
    unsigned m_iconId = 0;
    std::array<std::string, kLines> m_lines;
    int m_lineCount = 0;
};

class CDlgStartupTip : public CDlgWhite {
public:
    explicit CDlgStartupTip(CWnd* parent = nullptr);
    ~CDlgStartupTip() override;

    // Whether the tip shows at start-up, as read at construction.
    int GetStartUp() const { return m_startUp; }
    // IDCANCEL at once, without a window, when there is no tip to show.
    INT_PTR DoModal() override;

    const std::string& GetCurrentTip() const { return m_tip; }
    CStartupTip& GetDisplay() { return m_display; }
    CCtrlBtnMac& GetNextButton() { return m_next; }
    CCtrlComboBox& GetStartUpList() { return m_startUpList; }

    // The folder the tip file is read from: the program folder until set
    // (tests use a folder of their own; empty goes back).
    static void SetTipFolder(std::string folder);

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

private:
    void ReadNextTip();
    void CloseFile();

    CStartupTip m_display;
    CCtrlComboBox m_startUpList;
    CCtrlBtnMac m_next;
    CCtrlBtnMac m_close;
    std::FILE* m_file = nullptr;
    std::string m_tip;
    int m_startUp = 1;
};
