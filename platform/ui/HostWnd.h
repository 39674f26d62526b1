#pragma once

// CHostWnd: a window whose client area is a Qt widget that does the job (a
// line edit, a combo box, and later list and tree views, sliders...). The
// window is one Tab stop, whose focus is the widget's; SetFont sets the
// widget's font; the widget follows the window's palette and enable state
// and takes its accessible name; WS_BORDER (one pixel of COLOR_WINDOWFRAME),
// WS_EX_CLIENTEDGE (a two-pixel sunken edge) and WS_EX_STATICEDGE (one
// pixel) frame it as the non-client edge does on Windows.
//
// Input: the widget's keys, characters, mouse, wheel and focus reach
// WindowProc once each, as the Win32 messages (after PreTranslateMessage of
// the window and its parents for keys and the mouse), and DefWindowProc
// hands each back to the widget's own handling, which never sends it up
// again: a key down goes to the widget without its text, each WM_CHAR types
// its character into the widget, and the mouse event goes to the widget
// part it was meant for. Text an input method or a dead key composes
// arrives as WM_CHAR, one per code point; the widget shows the composition
// meanwhile. Qt's own context menu waits for WM_CONTEXTMENU, whose default
// shows it.

#include <memory>
#include <typeinfo>

#include <QPointer>

#include "platform/ui/Wnd.h"

class QFont;
class QObject;

// The Qt font that draws as the GDI font does: its installed face at its
// em height in pixels, weight, slant, underline and strike-out.
QFont QFontOf(HFONT font);

class CHostWnd : public CWnd {
public:
    CHostWnd();
    ~CHostWnd() override;

    QWidget* GetHosted() const { return m_hosted.data(); }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    // Makes widget, a new child of the window's widget, the window's client
    // area; call it once, right after the window is created.
    void Host(QWidget* widget);
    // A child of the hosted widget that receives the mouse itself (a
    // combo's edit part, a view's viewport).
    void WatchPart(QWidget* part);
    // The window frames its widget with the edge styles; a combo box draws
    // its own.
    virtual bool HasClientEdge() const { return true; }
    // The hosted widget's handling of an event, as if Qt had delivered it
    // there, without it reaching the window again: keys go to the target
    // alone, the mouse to the target and its Qt filters. TRUE when the
    // widget accepted it.
    bool PassToWidget(QObject* target, QEvent* event);
    // The widget (or part) and Qt event of the mouse message being
    // dispatched; null for a message sent by code.
    QObject* CurrentTarget() const { return m_target; }
    QEvent* CurrentEvent() const { return m_event; }
    // The widget is being taken down with the window's widget (by the
    // parent's): no focus change of it is one the window may act on.
    bool IsWindowGoing() const;

    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    bool HasOwnScrollBars() const override { return false; }
    // Lays the widget out inside the frame.
    void LayOut();

private:
    class Filter;
    friend class Filter;
    bool FilterEvent(QObject* watched, QEvent* event);
    int EdgeWidth() const;

    QPointer<QWidget> m_hosted;  // a child of the window's widget
    Filter* m_filter = nullptr;
    const std::type_info* m_hostType = nullptr;  // the window's widget's, while it stands
    bool m_passing = false;                      // the widget handles an event itself
    QObject* m_target = nullptr;
    QEvent* m_event = nullptr;
    // False once the object is gone, for handlers that delete their window.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
