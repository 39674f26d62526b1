#pragma once

// CToolTipCtrl: tooltips for tools, each a rectangle of a window with an id
// and a text, shown through QToolTip. The owner relays its mouse messages
// (RelayEvent); resting on a tool for the initial delay shows its text
// below the pointer until the pointer leaves the tool, the auto-pop time
// passes or a button is pressed. After a press the tool stays quiet until
// the pointer has left it.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

class QTimer;

constexpr DWORD TTDT_AUTOPOP = 2, TTDT_INITIAL = 3;

class CToolTipCtrl {
public:
    CToolTipCtrl();
    ~CToolTipCtrl();
    CToolTipCtrl(const CToolTipCtrl&) = delete;
    CToolTipCtrl& operator=(const CToolTipCtrl&) = delete;

    // Active once created. FALSE without a parent window or when it exists.
    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL IsCreated() const { return m_created; }
    void DestroyWindow();

    void Activate(BOOL active);
    BOOL IsActive() const { return m_active; }
    // rect in wnd's client coordinates; null: the whole client area as it
    // is now. A tool of the same window and id is replaced.
    BOOL AddTool(CWnd* wnd, const char* text, const RECT* rect, UINT_PTR id);
    void DelTool(CWnd* wnd, UINT_PTR id);
    void SetToolRect(CWnd* wnd, UINT_PTR id, const RECT& rect);
    void UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id);
    int GetToolCount() const { return int(m_tools.size()); }
    // FALSE when there is no such tool.
    BOOL GetToolInfo(CWnd* wnd, UINT_PTR id, std::string* text, RECT* rect) const;
    void SetDelayTime(DWORD which, int ms);

    // Mouse messages of the tools' windows; others are ignored.
    void RelayEvent(const MSG* msg);

    // What the user sees: the tool whose text is shown (0 when none).
    BOOL IsTipShown() const;
    UINT_PTR GetShownTool() const { return IsTipShown() ? m_shownId : 0; }

private:
    struct Tool {
        HWND hwnd;
        UINT_PTR id;
        RECT rect;
        std::string text;
    };
    Tool* Find(HWND hwnd, UINT_PTR id);
    const Tool* Find(HWND hwnd, UINT_PTR id) const;
    void Show();
    void Hide();

    bool m_created = false;
    BOOL m_active = FALSE;
    CWnd* m_parent = nullptr;
    std::vector<Tool> m_tools;
    int m_initialMs = 500;
    int m_autoPopMs = 5000;
    std::unique_ptr<QTimer> m_timer;
    // The tool under the pointer, and whether a press silenced it.
    HWND m_hotWnd = nullptr;
    UINT_PTR m_hotId = 0;
    bool m_hot = false;
    bool m_quiet = false;
    POINT m_point{};  // the last relayed pointer, in screen coordinates
    HWND m_shownWnd = nullptr;
    UINT_PTR m_shownId = 0;
};
