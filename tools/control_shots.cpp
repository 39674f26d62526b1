// Writes a PNG of every control of the program in its states, for a person
// to look at: run it under a display (Xvfb in the tests) with the folder to
// write into. The controls take the desktop's colours; --dark stands in a
// dark desktop theme for it, --ratio 2 a screen of device pixel ratio 2.
// Exit code 1 when a picture cannot be written.
// With --journey it opens a dialog and message boxes for real keys instead
// (see Journey; tools/dialog_journey.sh presses them), with --menu-journey
// a frame with the program's menu (tools/menu_journey.sh).

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QEventLoop>
#include <QPalette>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "controls/CtrlBtnHover.h"
#include "controls/CtrlChevBar.h"
#include "controls/CtrlSplitter.h"
#include "controls/CtrlToolBar.h"
#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMacMore.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEdit.h"
#include "controls/CtrlEditBrowse.h"
#include "controls/CtrlEditMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlEditTime.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlList.h"
#include "controls/CtrlListHeader.h"
#include "controls/CtrlMenu.h"
#include "controls/CtrlMsgBox.h"
#include "controls/CtrlProgMac.h"
#include "controls/CtrlProgTxt.h"
#include "controls/CtrlRange.h"
#include "controls/CtrlSlider.h"
#include "controls/CtrlSliderMac.h"
#include "controls/CtrlTabPanel.h"
#include "controls/CtrlTabPanelPg_Bkg.h"
#include "controls/CtrlImgList.h"
#include "controls/CtrlPrevNextBase.h"
#include "controls/CtrlTreeWait.h"
#include "controls/DlgColorPicker.h"
#include "controls/FontMgr.h"
#include "controls/BrowseFile.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/Icon.h"
#include "platform/ui/Edit.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/SysColor.h"
#include "platform/ui/ToolTip.h"
#include "resources/RawResource.h"
#include "tools/DarkPalette.h"
#include "core/model/MusicFile.h"
#include "shell/MusicTimeline.h"
#include "editors/CtrlFrameMask.h"
#include "editors/CtrlPicList.h"
#include "editors/CtrlPicView.h"
#include "editors/CtrlShell.h"
#include "platform/win/Window.h"
#include "tests/core/model/SoundFixtures.h"
#include "tools/ShotTool.h"

namespace {

// A sheet in the window colour (white in the classic scheme) that the
// controls of one family stand on.
class Sheet : public CWnd {
public:
    // The brush is set before Create because the window is born visible and may be painted as soon
    // as events run. With no parent the sheet is a top-level window, which is what lets Shot take
    // it from the screen.
    Sheet(int w, int h) {
        m_background = GetSysColorBrush(COLOR_WINDOW);
        Create("controls", WS_VISIBLE, RECT{0, 0, w, h}, nullptr, 0);
    }
    // Keeps the handle alone and deletes nothing, neither the old brush nor the new one, so the
    // brush has to outlive the sheet. The system colour brushes passed here do.
    void SetBackground(HBRUSH brush) {
        m_background = brush;
        Invalidate();
    }
};

// What the window shows on screen, window DCs' drawing included; drawn
// anew when it is not on screen.
QImage Shot(CWnd& wnd) {
    // Pending paints and queued events are worked off first. Without that the copy could show the
    // window as it was before the caller's last changes.
    wnd.UpdateWindow();
    QApplication::processEvents();
    QWidget* widget = wnd.GetWidget();
    // windowHandle() is asked of the top-level ancestor, since a child widget usually has no
    // native window of its own. It is null until the native window has been made.
    QWindow* window = widget->window()->windowHandle();
    // The screen is read when the window is exposed and the widget is itself top-level. A control
    // inside a sheet goes to grab() even while its sheet is on screen.
    if (window && window->isExposed() && widget->isWindow())
        return widget->screen()->grabWindow(widget->winId()).toImage();
    // grab() runs the widget's paint code into a pixmap, so it works off screen too, but what was
    // drawn outside of painting is not in it.
    return widget->grab().toImage();
}

// A null image makes QImage::save return false, so a failed grab is reported here like a file that
// cannot be written. Callers gather the result with &=, so one failure does not keep the later
// pictures from being made.
bool Save(CWnd& wnd, const QString& folder, const char* name) {
    const QString path = folder + "/" + name + ".png";
    const bool ok = Shot(wnd).save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
    return ok;
}

// A tool bar with a button shown under the pointer.
class ShotToolBar : public CCtrlToolBar {
public:
    ShotToolBar() : CCtrlToolBar(24, 24) {}
    // Writes the inherited index directly instead of sending mouse messages, so the hot look does
    // not depend on where the real cursor is. Invalidate is needed because nothing else tells the
    // bar that the index changed.
    void SetHot(int index) {
        m_hot = index;
        Invalidate();
    }
};

// Faces that a still picture cannot get from the user: held down (a push
// button's ODS_SELECTED, or the pressed look of check boxes and radio
// buttons) and focused, several at once.
template <class B>
class Shown : public B {
public:
    // Read anew at each DrawItem. Setting them repaints nothing, so whoever changes one on a
    // window already shown has to call Invalidate.
    bool held = false, focused = false;
    // For the kinds whose pressed look comes from m_pressed and not from ODS_SELECTED. The member
    // is found through this-> because the base depends on the template parameter. Being a template
    // member it is compiled where it is called, so a base without m_pressed can still be wrapped.
    // It does not repaint.
    void Press() { this->m_pressed = TRUE; }

protected:
    // The bits are added to the state before the base draws, and none is taken away. A button that
    // is really focused or held therefore keeps that look, and with both flags false the drawing
    // is that of B.
    void DrawItem(DRAWITEMSTRUCT* item) override {
        if (held)
            item->itemState |= ODS_SELECTED;
        if (focused)
            item->itemState |= ODS_FOCUS;
        B::DrawItem(item);
    }
};

// Paints the parts in list order, so a later rectangle covers an earlier one where they overlap.
// The bitmap returned is the caller's to delete or to hand on.
HBITMAP Filled(int w, int h, std::initializer_list<std::pair<RECT, COLORREF>> parts) {
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, w, h);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (const auto& [r, c] : parts)
        FillSolidRect(dc, r, c);
    // The bitmap has to be out of the DC before it is returned: while selected it could be neither
    // deleted nor selected into another DC.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// A 16 x 16 icon: a green disc with a dark rim on a transparent ground.
HICON MakeIcon() {
    // The colour bitmap starts black and the mask white. A white mask bit keeps the ground, and
    // the black colour adds nothing to it, so pixels that the loop skips stay transparent. The
    // icon returned is the caller's to destroy with DestroyIcon.
    HBITMAP colour = Filled(16, 16, {{RECT{0, 0, 16, 16}, 0x000000}});
    HBITMAP mask = Filled(16, 16, {{RECT{0, 0, 16, 16}, 0xFFFFFF}});
    HDC dc = CreateCompatibleDC(nullptr);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Squared distance from the centre at (7.5, 7.5), in doubled units so that it stays
            // whole. Pixel (8, 8) gives 1 + 1 = 2, inside the green; (1, 8) gives 169 + 1 = 170,
            // above 121 and so rim; (0, 8) gives 225 + 1 = 226, above 225 and so left out. The
            // outermost rows and columns therefore stay transparent.
            const int d = (2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15);
            if (d > 15 * 15)
                continue;
            // One DC serves both bitmaps: each pixel of the disc is written to the colour bitmap
            // and then to the mask, and the two have to agree for it to show.
            SelectObject(dc, colour);
            SetPixel(dc, x, y, d > 11 * 11 ? RGB(0, 80, 0) : RGB(60, 200, 60));
            SelectObject(dc, mask);
            // Black in the mask makes the pixel opaque, so that the colour just set is seen.
            SetPixel(dc, x, y, 0x000000);
        }
    // Deleting the DC lets go of the mask, the last bitmap selected into it, before the icon is
    // made from it and it is deleted.
    DeleteDC(dc);
    // TRUE asks for an icon and not a cursor, so the two zeros, the hot spot, have no effect.
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // The icon has copies of its own by now, so both bitmaps can go.
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

// A grid with a margin and gaps of 10. Cell(1, 0) is {130, 10, 240, 34}; Cell(3, 8) is {370, 282,
// 480, 306}, which still fits the 500 x 340 sheet of buttons. The column step follows w, so cells
// of different widths on one row do not line up: Cell(1, 0, 190) starts at 210.
RECT Cell(int col, int row, int w = 110, int h = 24) {
    return RECT{10 + col * (w + 10), 10 + row * (h + 10), 10 + col * (w + 10) + w,
                10 + row * (h + 10) + h};
}

// A dialog as the program builds them: on the empty frame 103, its controls
// made and placed in code. Apply asks in a message box owned by the dialog.
class SampleDialog : public CDialog {
public:
    // The frame is looked up through the source that main installs with SetDialogFrameSource, so
    // that call has to come before the first dialog is created.
    explicit SampleDialog(CWnd* owner) : CDialog(103, owner) {
        m_background = GetSysColorBrush(COLOR_WINDOW);
    }
    bool applied = false;

protected:
    // The base runs first, then the controls are made in the order that Tab takes through them, as
    // in Win32 dialogs. Returning TRUE leaves the first focus to the dialog and not to this code.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText("Album settings");
        // SWP_NOMOVE and SWP_NOZORDER make the call ignore the position and the nullptr, so that
        // the size alone changes.
        SetWindowPos(nullptr, 0, 0, 380, 176, SWP_NOMOVE | SWP_NOZORDER);
        HFONT font = CFontMgr::Instance().GetFont(0, 8, false, false);
        // Made directly before the edit box, because the mnemonic of a static text moves the focus
        // to the control that follows it: Alt+T lands in the title.
        m_label.Create("&Title:", WS_CHILD | WS_VISIBLE, RECT{14, 17, 84, 35}, this, 100);
        m_label.SetTextFont(font);
        // The label paints its own ground, so it is given the same window colour as the dialog's
        // background; otherwise it would stand out as a box.
        m_label.SetBkColor(GetSysColor(COLOR_WINDOW));
        m_title.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER, RECT{88, 14, 366, 36}, this,
                       101);
        m_title.SetWindowText("Summer by the sea");
        const DWORD child = WS_CHILD | WS_VISIBLE;
        m_keep.Create("&Keep the original pictures", child | WS_TABSTOP | BS_AUTOCHECKBOX,
                      RECT{88, 46, 366, 68}, this, 102);
        // WS_GROUP opens the radio group here. The next button joins it by lacking the style, and
        // the group ends at Apply, which has WS_GROUP again. Putting a control in between or
        // dropping that style changes what the arrow keys reach.
        m_wide.Create("&Wide screen", child | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON,
                      RECT{88, 74, 220, 96}, this, 103);
        // Without WS_TABSTOP, since Tab goes to the group once and the arrow keys move inside it.
        m_standard.Create("&Standard", child | BS_AUTORADIOBUTTON, RECT{226, 74, 366, 96}, this,
                          104);
        m_apply.Create("&Apply", child | WS_TABSTOP | WS_GROUP, RECT{14, 136, 104, 162}, this, 10);
        // IDOK and IDCANCEL are the ids that CDialog itself answers, also for Enter and Escape.
        // That is why OnCommand has no case for them.
        m_ok.Create("OK", child | WS_TABSTOP | BS_DEFPUSHBUTTON, RECT{180, 136, 270, 162}, this,
                    IDOK);
        m_cancel.Create("Cancel", child | WS_TABSTOP, RECT{276, 136, 366, 162}, this, IDCANCEL);
        // The check box and the radio buttons are reached through their common base class, so one
        // loop sets up all six.
        CCtrlBtnMac* buttons[] = {&m_keep, &m_wide, &m_standard, &m_apply, &m_ok, &m_cancel};
        for (CCtrlBtnMac* b : buttons) {
            b->SetFont(font);
            b->SetOwnBkgnd(FALSE);  // the dialog's colour around them
        }
        // Checks 103 and clears the rest of the range 103 to 104. These are the ids of the two
        // radio buttons; that the dialog's frame is numbered 103 as well has nothing to do with
        // it.
        CheckRadioButton(103, 104, 103);
        return TRUE;
    }
    // Handles Apply and passes the rest on. OK and Cancel have to reach CDialog::OnCommand, since
    // nothing here ends the dialog.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // BN_CLICKED is 0, so a command that comes without a notification code is printed as well
        // as a real click.
        if (HIWORD(wParam) == BN_CLICKED)
            std::printf("command %u\n", LOWORD(wParam));
        if (LOWORD(wParam) == 10 && HIWORD(wParam) == BN_CLICKED) {
            // Owned by this dialog and modal to it: the call comes back once the box is answered,
            // and the dialog stays open behind it whatever the answer is.
            const int answer = CCtrlMsgBox::MsgBox(
                GetSafeHwnd(), "Apply these settings to every slide of the album?", "Pixvane",
                MB_YESNOCANCEL | MB_ICONQUESTION);
            std::printf("message box %d\n", answer);
            applied = answer == IDYES;
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }

private:
    CCtrlLabel m_label;
    CEdit m_title;
    CCtrlCheckBoxMac m_keep;
    CCtrlBtnMacRadio m_wide, m_standard;
    CCtrlBtnMac m_apply, m_ok, m_cancel;
};

// A picture of the whole screen, frames and all, on F12; the focus as it
// moves. For a person driving the dialogs with real keys (xdotool).
class Watcher : public QObject {
public:
    // The watcher is given as the context of the connection, so the connection ends with it and
    // the lambda is not called after its folder is gone.
    explicit Watcher(QString folder) : m_folder(std::move(folder)) {
        connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            CWnd* w = nullptr;
            // The focus may sit on a Qt widget inside a control, so the parents are climbed until
            // one belongs to a CWnd. When the focus leaves the program, now is null, the loop does
            // not run and a dash is printed.
            for (QWidget* q = now; q && !w; q = q->parentWidget())
                w = CWnd::FromWidget(q);
            std::printf("focus %s\n", w ? w->GetWindowText().c_str() : "-");
            // Output into a pipe or file is buffered in blocks. A script that waits for this line
            // before it presses the next key would not get it without the flush.
            std::fflush(stdout);
        });
    }

protected:
    // Installed on qApp, so it sees the events of every object in the main thread. Other events
    // get false and go their way. F12 gets true, which keeps it from the controls and from being
    // met again at the next receiver, where it would count as another picture.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_F12)
            return false;
        // A key held down repeats, and the repeats are swallowed without a picture. The delay
        // gives the windows time to finish drawing what the keys before F12 started.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            QTimer::singleShot(150, this, [this] {
                // The number is padded to two digits, so the first picture is screen_01.png and
                // the names sort in the order they were taken.
                const QString path =
                    m_folder + QString("/screen_%1.png").arg(++m_shots, 2, 10, QChar('0'));
                const bool ok = QApplication::primaryScreen()->grabWindow(0).save(path, "PNG");
                std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
                std::fflush(stdout);
            });
        return true;
    }

private:
    QString m_folder;
    int m_shots = 0;
};

// The dialog twice over an owner window, then a message box of the owner's,
// each waiting for keys; prints what they answer.
int Journey(const QString& folder) {
    // Made before any window, so that the first focus change is printed too. On its way out
    // QObject takes the filter off qApp by itself.
    Watcher watcher(folder);
    qApp->installEventFilter(&watcher);
    Sheet owner(600, 420);
    owner.SetWindowText("Pixvane");
    // Grey, so that the white dialog stands out on it without a window frame.
    owner.SetBackground(GetSysColorBrush(COLOR_BTNSHADOW));
    owner.MoveWindow(30, 30, 600, 420);
    QApplication::processEvents();
    // A new dialog for each run, so the second starts from the default title and choices and not
    // from what was typed into the first.
    for (int run = 0; run < 2; ++run) {
        SampleDialog dialog(&owner);
        // DoModal gives the id that ended the dialog: 1 for OK and 2 for Cancel.
        std::printf("dialog %d\n", int(dialog.DoModal()));
        std::fflush(stdout);
    }
    // The box runs while the arguments of printf are worked out, so the line appears after the
    // answer. Returning from main flushes it.
    std::printf("message box %d\n", CCtrlMsgBox::MsgBox(owner.GetSafeHwnd(), "Burn the disc now?",
                                                        "Pixvane", MB_OKCANCEL | MB_ICONQUESTION));
    return 0;
}

}  // namespace

// A frame with the program's menu bar, handing the menu messages to its
// owner-drawn menu as the main frame does.
class MenuFrame : public CWnd {
public:
    // A member, and so destroyed before the CWnd base. Both users of the frame therefore call
    // SetMenu(nullptr) at the end, to keep the window from holding a menu that is already gone.
    CCtrlMenu menu;
    // For the journey: commands chosen are printed, each pop-up that opens
    // is pictured from the screen, and Exit ends it.
    QString journey;
    // Counts the pictures taken in a journey, for their file names.
    int shots = 0;

protected:
    // TRUE tells the caller that the ground has been painted, so that it is not erased again in
    // another colour.
    BOOL OnEraseBkgnd(HDC dc) override {
        RECT r;
        GetClientRect(&r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_APPWORKSPACE));
        return TRUE;
    }
    // An item that opens a pop-up carries the pop-up's handle as its id. The id is therefore tried
    // as a handle, and the frame's menu measures it if it belongs to a CCtrlMenu. IsMenu comes
    // first because an ordinary command id is no handle at all. Everything else goes to the base.
    void OnMeasureItem(int id, MEASUREITEMSTRUCT* item) override {
        const HMENU asked = reinterpret_cast<HMENU>(UINT_PTR(item->itemID));
        if (item->CtlType == ODT_MENU && IsMenu(asked) && CCtrlMenu::IsCtrlMenuHandle(asked))
            menu.MeasureItem(item);
        else
            CWnd::OnMeasureItem(id, item);
    }
    // Outside a journey, commands pass through to CWnd, and the two menu messages get the help a
    // CCtrlMenu needs. The order matters in a journey: the command test returns at once, while the
    // picture test only sets a timer and lets the message go on to the test below it.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // In a journey a command ends here: it is printed and not carried out, so choosing one has
        // no effect but its line of output.
        if (!journey.isEmpty() && msg == WM_COMMAND) {
            std::printf("command %u\n", unsigned(LOWORD(wParam)));
            std::fflush(stdout);
            // quit() ends the exec() that MenuJourney is waiting in. The handler itself still
            // returns normally.
            if (LOWORD(wParam) == 57665)
                qApp->quit();
            return 0;
        }
        // The message comes before the pop-up is on screen, so the picture is put off by 400 ms.
        if (!journey.isEmpty() && msg == WM_INITMENUPOPUP)
            QTimer::singleShot(400, qApp, [this] {
                // The counter goes up when the timer fires, not when the menu opens, so the
                // numbers follow the pictures.
                const QString path =
                    journey + QString("/menu_%1.png").arg(++shots, 2, 10, QChar('0'));
                const bool ok = QApplication::primaryScreen()->grabWindow(0).save(path, "PNG");
                std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toStdString().c_str());
                std::fflush(stdout);
            });
        // The base handles the message first, and its result is what the caller gets. The
        // CCtrlMenu step comes after it and sees the items as the base leaves them.
        if (msg == WM_INITMENUPOPUP) {
            const LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
            CMenu* popup = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
            // Other menus can open on this frame too, such as its system menu, and they must not
            // be treated as a CCtrlMenu.
            if (CCtrlMenu::IsCtrlMenu(popup))
                CCtrlMenu::OnInitMenuPopup(popup);
            return r;
        }
        // Owner-drawn items have no text that the system could search for a mnemonic, so the menu
        // has to find the item itself. The low word is the character typed, the high word the kind
        // of menu, and lParam the menu's handle. For other menus the message falls through to
        // CWnd.
        if (msg == WM_MENUCHAR) {
            CMenu* m = CMenu::FromHandle(reinterpret_cast<HMENU>(lParam));
            if (CCtrlMenu::IsCtrlMenu(m))
                return CCtrlMenu::OnMenuChar(LOWORD(wParam), HIWORD(wParam), m);
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

// Sends the key straight to the widget, whatever has the real focus, and waits for its handling.
// The events worked off at the end let a pop-up that the key opened appear before the next Press
// asks for it.
void Press(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(to, &up);
    QApplication::processEvents();
}

// The frame with its View menu open from the keyboard and its sub-menu
// beside it, frame and pop-ups laid together as the screen shows them.
bool MenuShots(const QString& folder) {
    // Small enough for the virtual screen at twice the pixel ratio.
    MenuFrame frame;
    if (!frame.Create("Pixvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{10, 10, 470, 340}, nullptr,
                      0))
        return false;
    // A static call, so the size holds for the sub-menu made further down as well as for the
    // frame's menu. It is set before the images are loaded.
    CCtrlMenu::SetImageSize(24, 24);
    bool ok = frame.menu.LoadMenuById(127) != FALSE;
    ok &= frame.menu.LoadToolbarImages(127) != FALSE;
    // View: a radio choice, a checked command with its image, a greyed
    // item and a sub-menu.
    CCtrlMenu* view =
        dynamic_cast<CCtrlMenu*>(CMenu::FromHandlePermanent(::GetSubMenu(frame.menu.m_hMenu, 2)));
    // FromHandlePermanent returns an existing wrapper and makes none, so view is null when
    // position 2 has no sub-menu or its wrapper is not a CCtrlMenu. Both loads have been tried by
    // now, and either one failing ends the menu pictures here.
    if (!ok || !view)
        return false;
    // The first two numbers are the range and the third the command to mark: 32781 gets the mark
    // and the others between 32780 and 32803 lose theirs.
    view->CheckMenuRadioItem(32780, 32803, 32781, MF_BYCOMMAND);
    view->CheckMenuItem(32786, MF_CHECKED);
    view->EnableMenuItem(32793, MF_GRAYED);
    auto* sizes = new CCtrlMenu;  // the view menu's to delete
    sizes->CreatePopupMenu();
    sizes->AppendItem("&Small Thumbnails", 0, 40001);
    sizes->AppendItem("&Large Thumbnails", 0, 40002);
    sizes->AppendItem("", 0, 0);
    sizes->AppendItem("&Refresh\tF5", 0, 57603, 127);
    sizes->CheckMenuRadioItem(40001, 40002, 40002, MF_BYCOMMAND);
    view->AppendItem("", 0, 0);
    // With MF_POPUP the argument that is otherwise a command id carries the handle of the
    // sub-menu.
    view->AppendItem("&Thumbnails", MF_POPUP, reinterpret_cast<UINT_PTR>(sizes->m_hMenu));
    frame.SetMenu(&frame.menu);
    QApplication::processEvents();

    // Opens the menus with the same keys for either look, lays the picture together and closes
    // them again, so the second call starts from a closed menu as the first did. The style is set
    // before the menu opens, so that it applies from the start.
    auto shoot = [&](const char* name, bool classic) {
        CCtrlMenu::ForceClassicStyle(classic);
        // Alt+V opens View; down to the sub-menu's item and into it.
        Press(frame.GetWidget(), Qt::Key_V, Qt::AltModifier, "v");
        // The active pop-up is asked for anew at each key. Up to the Right key it is the View
        // menu; after it the sub-menu, which the last Down then moves in.
        for (int i = 0; i < 5; ++i)
            Press(pixvane::ui::ActiveMenuPopup(), Qt::Key_Down);
        Press(pixvane::ui::ActiveMenuPopup(), Qt::Key_Right);
        Press(pixvane::ui::ActiveMenuPopup(), Qt::Key_Down);
        QWidget* top = frame.GetWidget();
        // In screen coordinates, starting from the frame's widget and widened by each pop-up
        // below. A menu that hangs out over the frame's edge is therefore not cut off.
        QRect area(top->mapToGlobal(QPoint(0, 0)), top->size());
        std::vector<QWidget*> popups;
        // The list also holds hidden windows and the frame itself; visible windows of the pop-up
        // type are the menus.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) {
                popups.push_back(w);
                area |= w->geometry();
            }
        // The image is made in device pixels and then told its ratio, so the painting below can go
        // on in logical units. At ratio 2 an area of 500 x 400 becomes an image of 1000 x 800.
        const double s = top->devicePixelRatioF();
        QImage picture(area.size() * s, QImage::Format_RGB32);
        picture.setDevicePixelRatio(s);
        picture.fill(Qt::white);
        {
            // The block ends the painter before the image is saved.
            QPainter p(&picture);
            p.drawImage(top->mapToGlobal(QPoint(0, 0)) - area.topLeft(),
                        Shot(frame).convertToFormat(QImage::Format_RGB32));
            // topLevelWidgets() promises no order. Sorted from left to right, the View menu is
            // drawn first and the sub-menu beside it last, on top where they overlap.
            std::sort(popups.begin(), popups.end(), [](QWidget* a, QWidget* b) {
                return a->geometry().left() < b->geometry().left();
            });
            for (QWidget* w : popups)
                p.drawImage(w->geometry().topLeft() - area.topLeft(), w->grab().toImage());
        }
        // Closes both pop-ups. The events after it let them vanish before the next look is opened.
        EndMenu();
        QApplication::processEvents();
        const QString path = folder + "/" + name + ".png";
        // A frame without an open menu is not written and counts as a failure, even though there
        // is a picture that could be saved.
        const bool saved = !popups.empty() && picture.save(path, "PNG");
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
        return saved;
    };
    ok &= shoot("menu_xp", false);
    ok &= shoot("menu_classic", true);
    // The style is a static switch that outlives this function, so it is put back for whatever
    // opens a menu later.
    CCtrlMenu::ForceClassicStyle(false);
    frame.SetMenu(nullptr);
    return ok;
}

// The frame with the program's menu for real keys and clicks
// (tools/menu_journey.sh presses them); prints where the bar's items are.
int MenuJourney(const QString& folder) {
    // Setting the journey folder is what turns on the printing and the pictures in WindowProc. It
    // is done before Create, so no message comes through without it.
    MenuFrame frame;
    frame.journey = folder;
    if (!frame.Create("Pixvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{40, 40, 620, 470}, nullptr,
                      0))
        return 1;
    CCtrlMenu::SetImageSize(24, 24);
    if (!frame.menu.LoadMenuById(127) || !frame.menu.LoadToolbarImages(127))
        return 1;
    frame.SetMenu(&frame.menu);
    frame.SetFocus();
    QApplication::processEvents();
    // Prints the middle of each item of the bar in screen coordinates for the script to click on.
    // An item with left 40, right 90, top 60 and bottom 80 at position 0 gives "bar 0 65 70". An
    // item whose rectangle cannot be had is left out.
    for (int i = 0; i < frame.menu.GetMenuItemCount(); ++i) {
        RECT r;
        if (GetMenuItemRect(frame.m_hWnd, frame.menu, UINT(i), &r))
            std::printf("bar %d %ld %ld\n", i, long((r.left + r.right) / 2),
                        long((r.top + r.bottom) / 2));
    }
    // The script needs these positions before it can click, and exec() below does not return until
    // the journey is over.
    std::fflush(stdout);
    QApplication::exec();
    // Takes the menu off the window before the frame's member is destroyed.
    frame.SetMenu(nullptr);
    return 0;
}

// The music strip on a time scale of its own: [start, end] over its width.
class ShotTimeline : public CMusicTimeline {
public:
    // The visible stretch and the length in seconds. With the defaults the end at 50 lies inside
    // the visible 0 to 60. They are plain fields, to be set before the strip is painted.
    double start = 0, end = 60, length = 50;
    int flag = 1;

protected:
    // Hands out the fields as they stand. The width is read from the window each time, so the
    // scale follows the strip's size.
    bool GetVisibleRange(double* s, double* e, int* width, int* x, double* l) const override {
        RECT client{};
        GetClientRect(&client);
        *s = start;
        *e = end;
        *width = client.right;
        *x = flag;
        *l = length;
        return true;
    }
    // Linear from start at 0 to end at the client width, so end has to differ from start. On a
    // strip 500 wide showing 0 to 60, a time of 30 gives 250. Without extrapolation a time before
    // start gives -2 and one after end gives -1, as marks and not positions; with it, 72 gives
    // 600, beyond the right edge.
    int TimeToX(double t, BOOL extrapolate) const override {
        RECT client{};
        GetClientRect(&client);
        if (!extrapolate && (t < start || t > end))
            return t < start ? -2 : -1;
        return static_cast<int>((t - start) * client.right / (end - start));
    }
};

// After the arguments and the two journeys, each block builds one sheet, takes its picture and
// destroys it again, so blocks can be moved or left out singly. They share the font and the flag
// ok, which turns false at the first failure and stays so while the remaining pictures are still
// made.
int main(int argc, char** argv) {
    // Without any argument there is no folder, so the usage is shown.
    bool journey = false, menuJourney = false, dark = false, usage = argc < 2;
    QByteArray ratio;
    // Stops one short of the end, since the last argument is the folder and not an option.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string flag = argv[i];
        // --ratio needs a value and still a folder after it. In "--ratio 2 out" argc is 4 and i is
        // 1, so 3 < 4 holds and the value is taken. In "--ratio out" argc is 3, the test fails and
        // the usage is shown.
        if (flag == "--journey")
            journey = true;
        else if (flag == "--menu-journey")
            menuJourney = true;
        else if (flag == "--dark")
            dark = true;
        else if (flag == "--ratio" && i + 2 < argc)
            ratio = argv[++i];
        else
            usage = true;
    }
    // The journeys exclude each other and the dark theme. --ratio goes with any of them.
    if (usage || (journey && dark) || (menuJourney && (journey || dark))) {
        std::fprintf(
            stderr,
            "usage: control_shots [--dark | --journey | --menu-journey] [--ratio N] <folder>\n");
        return 2;
    }
    // The device pixel ratio of the screen the controls stand on.
    if (!ratio.isEmpty())
        qputenv("QT_SCALE_FACTOR", ratio);
    // Qt reads the scale variable while the application object is made, so it has to be in the
    // environment by now.
    QApplication app(argc, argv);
    // Set before any window exists, because Sheet and SampleDialog fetch their background brush in
    // their constructors.
    if (dark)
        QApplication::setPalette(DarkPalette());
    const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    QDir().mkpath(folder);
    // Installed ahead of the journeys as well, since Journey opens dialogs that need their frame
    // from here.
    SetDialogFrameSource([](UINT id, std::string& text) {
        return pixvane::res::LoadRawResource("DIALOG", id, text);
    });
    if (menuJourney)
        return MenuJourney(folder);
    if (journey)
        return Journey(folder);
    bool ok = true;
    // Shared by the blocks below. It belongs to CFontMgr, and nothing here deletes it.
    HFONT font = CFontMgr::Instance().GetFont(0, 8, false, false);

    {
        Sheet sheet(500, 340);
        std::vector<std::unique_ptr<CCtrlBtnMac>> all;
        // Takes the button over, sets it up and keeps it in all, which has to hold it until the
        // picture is taken. They can share the id 1 because nothing looks them up by it. Create
        // comes first, since the other calls need a window to act on.
        auto add = [&](std::unique_ptr<CCtrlBtnMac> b, const char* text, DWORD style, RECT r,
                       int check, bool enabled) {
            b->Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, r, &sheet, 1);
            b->SetFont(font);
            b->SetOwnBkgnd(FALSE);  // on the sheet's colour, as in a dialog
            b->SetCheck(check);
            b->EnableWindow(enabled);
            // Last, because b is empty after the move.
            all.push_back(std::move(b));
        };
        add(std::make_unique<CCtrlBtnMac>(), "Push", 0, Cell(0, 0), 0, true);
        add(std::make_unique<CCtrlBtnMac>(), "Disabled", 0, Cell(1, 0), 0, false);
        add(std::make_unique<CCtrlBtnMac>(), "Flat", BS_FLAT, Cell(2, 0), 0, true);
        auto swatch = std::make_unique<CCtrlBtnMac>();
        // The plain pointer is taken before the move. It stays valid, as moving a unique_ptr hands
        // the object over without copying it.
        CCtrlBtnMac* sw = swatch.get();
        add(std::move(swatch), "", 0, Cell(3, 0), 0, true);
        sw->SetSwatchColor(RGB(40, 120, 220));
        const char* checks[] = {"Unchecked", "Checked", "Indeterminate"};
        // s is both the column and the check state: 0 unchecked, 1 checked, 2 indeterminate.
        for (int s = 0; s < 3; ++s) {
            add(std::make_unique<CCtrlCheckBoxMac>(), checks[s], BS_AUTOCHECKBOX, Cell(s, 1), s,
                true);
            add(std::make_unique<CCtrlCheckBoxMac>(), "Disabled", BS_AUTOCHECKBOX, Cell(s, 2), s,
                false);
            add(std::make_unique<CCtrlCheckBoxMac>(), checks[s], BS_AUTOCHECKBOX | BS_FLAT,
                Cell(s, 3), s, true);
        }
        add(std::make_unique<CCtrlCheckBoxMac>(), "Push-like", BS_AUTOCHECKBOX | BS_PUSHLIKE,
            Cell(3, 1), 1, true);
        // The first radio button opens a group and the second joins it. The disabled ones below
        // each open a group of their own, so they do not belong together with the pair above.
        for (int s = 0; s < 2; ++s) {
            add(std::make_unique<CCtrlBtnMacRadio>(), s ? "Checked" : "Radio",
                BS_AUTORADIOBUTTON | (s ? 0 : WS_GROUP), Cell(s, 4), s, true);
            add(std::make_unique<CCtrlBtnMacRadio>(), "Disabled", BS_AUTORADIOBUTTON | WS_GROUP,
                Cell(s, 5), s, false);
        }
        add(std::make_unique<CCtrlBtnMacRadio>(), "Flat", BS_AUTORADIOBUTTON | BS_FLAT | WS_GROUP,
            Cell(2, 4), 1, true);
        CCtrlBtnMenu menu;
        menu.Create(0, "Menu", WS_CHILD | WS_VISIBLE, Cell(3, 2), &sheet, 2);
        menu.SetFont(font);
        menu.SetOwnBkgnd(FALSE);
        // An icon in place of the caption, and greyed as DrawState does.
        HICON icon = MakeIcon();
        // The first button is enabled and the second is not. Both are given the same icon, so it
        // has to last until they are destroyed.
        for (int i = 0; i < 2; ++i) {
            auto b = std::make_unique<CCtrlBtnMac>();
            CCtrlBtnMac* raw = b.get();
            add(std::move(b), "", 0, Cell(2 + i, 5), 0, i == 0);
            raw->SetIcon(icon);
        }
        // Row 6 held down, row 7 focused.
        auto shown = [&](auto b, const char* text, DWORD style, RECT r, int check, bool held,
                         bool focused) {
            // Taken before the move too, and with its full type: add keeps the button as a
            // CCtrlBtnMac, through which held, focused and Press could not be reached.
            auto* raw = b.get();
            add(std::move(b), text, style, r, check, true);
            raw->focused = focused;
            if (held) {
                // A push button shows that it is held through ODS_SELECTED, which DrawItem adds.
                // The other kinds need Press instead.
                raw->held = raw->GetKind() == BTNMAC_PUSH;
                if (raw->GetKind() != BTNMAC_PUSH)
                    raw->Press();
            }
            // The button was made visible before the flags were set, so it has to be drawn again
            // with them.
            raw->Invalidate();
        };
        shown(std::make_unique<Shown<CCtrlBtnMac>>(), "Held", 0, Cell(0, 6), 0, true, false);
        shown(std::make_unique<Shown<CCtrlBtnMac>>(), "Held flat", BS_FLAT, Cell(1, 6), 0, true,
              false);
        shown(std::make_unique<Shown<CCtrlCheckBoxMac>>(), "Pressed", BS_AUTOCHECKBOX, Cell(2, 6),
              1, true, false);
        shown(std::make_unique<Shown<CCtrlCheckBoxMac>>(), "Pressed", BS_AUTOCHECKBOX | BS_PUSHLIKE,
              Cell(3, 6), 0, true, false);
        // Row 6 is full with its four buttons, so the pressed radio buttons go below the focused
        // ones.
        shown(std::make_unique<Shown<CCtrlBtnMacRadio>>(), "Pressed", BS_AUTORADIOBUTTON | WS_GROUP,
              Cell(0, 8), 0, true, false);
        shown(std::make_unique<Shown<CCtrlBtnMacRadio>>(), "Flat pressed",
              BS_AUTORADIOBUTTON | BS_FLAT | WS_GROUP, Cell(1, 8), 0, true, false);
        shown(std::make_unique<Shown<CCtrlBtnMac>>(), "Focused", 0, Cell(0, 7), 0, false, true);
        shown(std::make_unique<Shown<CCtrlCheckBoxMac>>(), "Focused", BS_AUTOCHECKBOX, Cell(1, 7),
              1, false, true);
        shown(std::make_unique<Shown<CCtrlBtnMacRadio>>(), "Focused", BS_AUTORADIOBUTTON | WS_GROUP,
              Cell(2, 7), 1, false, true);
        shown(std::make_unique<Shown<CCtrlCheckBoxMac>>(), "Focused", BS_AUTOCHECKBOX | BS_PUSHLIKE,
              Cell(3, 7), 0, false, true);
        ok &= Save(sheet, folder, "buttons");
        // The buttons are destroyed here and not at the end of the block, so that the icon two of
        // them were given is still there while they exist.
        all.clear();
        DestroyIcon(icon);
    }
    {
        Sheet sheet(420, 80);
        // The right one first: as in a dialog, the neighbour stands when the
        // left one widens for its triangle, into the room left for it.
        CCtrlBtnMacMore collapsed, expanded;
        // Moved by 12, the right button covers 112 to 192 instead of 100 to 180. The left one ends
        // at 90, so it has 22 and not 10 to widen into.
        RECT right = Cell(1, 0, 80);
        right.left += 12;
        right.right += 12;
        expanded.Create("Less", WS_CHILD | WS_VISIBLE, right, &sheet, 2);
        collapsed.Create("More", WS_CHILD | WS_VISIBLE, Cell(0, 0, 80), &sheet, 1);
        for (CCtrlBtnMacMore* m : {&collapsed, &expanded}) {
            m->SetFont(font);
            m->SetSwatchColor(GetSysColor(COLOR_WINDOW));
        }
        // The other button stays as it was made, so the picture has both looks.
        expanded.SetExpanded(TRUE);
        // The hover images: normal, held (pressed), resting (hover) and latched.
        Shown<CCtrlBtnHover> hovers[4];
        const char* looks[] = {"N", "P", "H", "L"};
        for (int i = 0; i < 4; ++i) {
            Shown<CCtrlBtnHover>& hover = hovers[i];
            const RECT r = Cell(i, 1, 60);
            hover.Create(looks[i], WS_CHILD | WS_VISIBLE, r, &sheet, 3 + i);
            hover.SetFont(font);
            // Three pictures of 24 x 24 side by side in colours easy to tell apart, so the result
            // shows which of them each button took.
            hover.SetStrip(Filled(72, 24,
                                  {{RECT{0, 0, 24, 24}, RGB(200, 200, 200)},
                                   {RECT{24, 0, 48, 24}, RGB(120, 120, 120)},
                                   {RECT{48, 0, 72, 24}, RGB(255, 220, 120)}}));
        }
        // Each look is reached in its own way: held through the flag that DrawItem reads, hover
        // through the message a resting mouse would cause, latched through the button's own
        // method. The first button is left alone.
        hovers[1].held = true;
        hovers[1].Invalidate();
        hovers[2].SendMessage(WM_MOUSEHOVER);
        hovers[3].SetHighlight(TRUE);
        ok &= Save(sheet, folder, "more_and_hover");
    }
    {
        Sheet sheet(420, 180);
        CCtrlLabel plain, gradient, shadow, disabled, link;
        plain.Create("A plain label", WS_CHILD | WS_VISIBLE, Cell(0, 0, 190), &sheet, 1);
        gradient.Create("Gradient", WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE, Cell(1, 0, 190), &sheet,
                        2);
        // The setters return the label, which is what allows the calls to be chained.
        gradient.SetBkColor(RGB(20, 40, 120), RGB(140, 200, 255), TRUE).SetTextColor(0xFFFFFF);
        shadow.Create("With a shadow", WS_CHILD | WS_VISIBLE, Cell(0, 1, 190), &sheet, 3);
        shadow.SetBkColor(RGB(60, 60, 60)).SetTextColor(0xFFFFFF).SetTextShadow(TRUE, TRUE);
        shadow.SetShadowColor(0);
        disabled.Create("Disabled", WS_CHILD | WS_VISIBLE, Cell(1, 1, 190), &sheet, 4);
        disabled.EnableWindow(FALSE);
        link.Create("https://example.org/", WS_CHILD | WS_VISIBLE, Cell(0, 2, 190), &sheet, 5);
        link.SetLinkUrl("https://example.org/").SetTextColor(GetSysColor(COLOR_HOTLIGHT));
        for (CCtrlLabel* l : {&plain, &gradient, &shadow, &disabled, &link})
            l->SetTextFont(CFontMgr::Instance().GetFont(2, 9, true, l == &link));
        ok &= Save(sheet, folder, "labels");
    }
    {
        Sheet sheet(420, 270);
        CCtrlTabPanel panel;
        panel.Create(TBS_AUTOHIDEBUTTONS, RECT{10, 10, 410, 130}, &sheet, WS_CHILD | WS_VISIBLE,
                     UINT(-1));
        // Pages paint their own background, in the window colour.
        class WindowPage : public CCtrlTabPanelPg {
        public:
            // In the constructor, so that the brush is there before the page gets its window.
            WindowPage() { m_background = GetSysColorBrush(COLOR_WINDOW); }
        };
        // Declared after the panel and so destroyed before it. The panel is handed plain pointers,
        // and the pages stay owned here.
        std::vector<std::unique_ptr<CCtrlTabPanelPg>> pages(3);
        const char* names[] = {"Picture", "Caption", "Sound"};
        for (int i = 0; i < 3; ++i) {
            // Made without WS_VISIBLE: a page is not seen until the panel brings it up, as
            // SetCurPage does below for the second one.
            pages[i] = std::make_unique<WindowPage>();
            pages[i]->Create(&panel, RECT{0, 0, 10, 10}, 100 + i, WS_CHILD);
            panel.InsertPage(i, names[i], pages[i].get());
        }
        panel.SetCurPage(1);
        CCtrlTabBtm strip;
        strip.Create(TBS_MULTISEL | WS_CHILD | WS_VISIBLE, RECT{10, 150, 260, 170}, &sheet, 9);
        for (int i = 0; i < 8; ++i)
            strip.InsertTab(i, "Album " + std::to_string(i + 1), nullptr);
        strip.SelectTab(2, TRUE, FALSE);
        strip.SetMultiSel(3, FALSE, TRUE);
        CCtrlTabBtm four;
        four.Create(TBS_FOURBUTTONS | WS_CHILD | WS_VISIBLE, RECT{10, 180, 260, 200}, &sheet, 10);
        for (int i = 0; i < 8; ++i)
            four.InsertTab(i, "Page " + std::to_string(i + 1), nullptr);
        four.SelectTab(5, TRUE, FALSE);
        // Held next button of the plain strip.
        RECT fourClient;
        four.GetClientRect(&fourClient);
        const int h = fourClient.bottom;
        // The point is reckoned from the strip's height. At a height of 20 it is 5 * 20 / 2 - 6 =
        // 44 across and 10 down.
        const LPARAM onNext = MAKELPARAM(5 * h / 2 - 6, h / 2);
        // The press is sent as a message and left without its release until the end of the block,
        // so the button is down in both pictures taken in between.
        four.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onNext);
        // Skinned buttons: a nine-grid per state, white, yellow and white glyphs.
        CCtrlTabBtm skinned;
        skinned.Create(TBS_FOURBUTTONS | WS_CHILD | WS_VISIBLE, RECT{10, 210, 260, 230}, &sheet,
                       11);
        for (int i = 0; i < 8; ++i)
            skinned.InsertTab(i, "Slide " + std::to_string(i + 1), nullptr);
        skinned.SelectTab(1, TRUE, FALSE);
        const COLORREF fills[4] = {RGB(90, 140, 220), RGB(130, 180, 250), RGB(40, 80, 160),
                                   RGB(128, 128, 128)};
        for (int which = 0; which < 2; ++which) {
            HBITMAP skin = CreateCompatibleBitmap(nullptr, 32, 8);
            HDC sdc = CreateCompatibleDC(nullptr);
            HGDIOBJ sold = SelectObject(sdc, skin);
            // Four cells of 8 x 8, one for each state, with a rim 2 wide around a fill of 4 x 4.
            // Cell 1 has its rim from 8 to 16 and its fill from 10 to 14. The four 2s passed to
            // SetButtonSkin are this rim, so they have to change together with it.
            for (int k = 0; k < 4; ++k) {
                FillSolidRect(sdc, RECT{k * 8, 0, k * 8 + 8, 8}, RGB(20, 40, 90));
                FillSolidRect(sdc, RECT{k * 8 + 2, 2, k * 8 + 6, 6}, fills[k]);
            }
            // Taken out of the DC before the strip gets it, as a bitmap can be selected into one
            // DC at a time.
            SelectObject(sdc, sold);
            DeleteDC(sdc);
            skinned.SetButtonSkin(which, skin, TRUE, 2, 2, 2, 2);
        }
        const COLORREF glyphs[4] = {0xFFFFFF, RGB(255, 230, 0), 0xFFFFFF, 0xFFFFFF};
        skinned.SetGlyphColours(glyphs);
        // Scrolled to its last tab, which ends inside the strip.
        CCtrlTabBtm last;
        last.Create(WS_CHILD | WS_VISIBLE | TBS_RENAME, RECT{10, 240, 260, 260}, &sheet, 12);
        for (int i = 0; i < 8; ++i)
            last.InsertTab(i, "Track " + std::to_string(i + 1), nullptr);
        last.SelectTab(7, TRUE, FALSE);
        ok &= Save(sheet, folder, "tabs");
        // The last strip's current tab being renamed, its caption typed on.
        bool renamed = false;
        QTimer typing;  // ends with this scope, should the edit not open
        typing.setSingleShot(true);
        // Runs while RenameTab below is waiting for the edit to be closed: it types, takes the
        // picture and presses Escape, which lets RenameTab return. When no edit is open, renamed
        // stays false and the picture counts as failed.
        QObject::connect(&typing, &QTimer::timeout, [&] {
            if (QLineEdit* edit = last.GetRenameEdit()) {
                // Moves the cursor to the end without selecting, so what is typed follows the
                // caption instead of replacing it.
                edit->end(false);
                for (QChar ch : QString(" (live)")) {
                    // The line edit inserts the text of the event, so the key code can be 0.
                    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                    QApplication::sendEvent(edit, &key);
                }
                QApplication::processEvents();
                renamed = Save(sheet, folder, "tab_rename");
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(edit, &escape);
            }
        });
        // Started before RenameTab, because the timer can fire only in the event loop that runs
        // inside that call.
        typing.start(100);
        last.RenameTab(7, FALSE);
        ok &= renamed;
        // The release that belongs to the press above, at the same point, so the strip is not
        // destroyed in the middle of a click.
        four.SendMessage(WM_LBUTTONUP, 0, onNext);
    }
    {
        // Frames: flat (the first two), hot, pressed, disabled, focused; an
        // owner-drawn combo with images; the dropped lists of the combo with
        // disabled items, of the one with images and of the first one pasted
        // below them.
        Sheet sheet(360, 230);
        CCtrlComboBox combo;
        combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 170, 34}, &sheet, 1);
        for (const char* s : {"Fade", "Wipe", "Slide"})
            combo.AddString(s);
        // A CBS_DROPDOWN box has an edit line whose text can be set directly. The CBS_DROPDOWNLIST
        // ones have none and need SetCurSel.
        combo.SetWindowText("Wipe");
        CCtrlComboWithDisabled disabled;
        disabled.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{180, 10, 340, 34}, &sheet,
                        2);
        for (const char* s : {"DVD", "Video CD", "Super Video CD"})
            disabled.AddString(s);
        disabled.SetItemEnabled(0, TRUE);
        disabled.SetItemEnabled(1, FALSE);
        disabled.SetCurSel(0);
        CCtrlComboBox hot, pressed, off, images;
        hot.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{10, 44, 170, 68}, &sheet, 3);
        hot.SetWindowText("Hot");
        pressed.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, RECT{180, 44, 340, 68}, &sheet, 4);
        pressed.SetWindowText("Pressed");
        off.Create(WS_CHILD | WS_VISIBLE | WS_DISABLED | CBS_DROPDOWN, RECT{10, 78, 170, 102},
                   &sheet, 5);
        off.SetWindowText("Disabled");
        images.Create(
            WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
            RECT{180, 78, 340, 102}, &sheet, 6);
        HIMAGELIST pictures = ImageList_Create(16, 16, ILC_COLOR32, 3, 1);
        for (COLORREF c : {RGB(200, 40, 40), RGB(40, 160, 60), RGB(40, 80, 200)}) {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bm = CreateCompatibleBitmap(dc, 16, 16);
            SelectObject(dc, bm);
            FillSolidRect(dc, RECT{0, 0, 16, 16}, c);
            FillSolidRect(dc, RECT{4, 4, 12, 12}, RGB(255, 255, 255));
            // The DC goes first, so the bitmap is no longer selected when the image list reads it.
            // The list copies the pixels, which is why the bitmap can be deleted right after.
            DeleteDC(dc);
            ImageList_Add(pictures, bm, nullptr);
            DeleteObject(bm);
        }
        images.SetImageList(pictures);
        for (const char* s : {"Fade", "Wipe", "Slide"})
            images.AddString(s);
        // Entry 0 gets picture 2, the blue one, so an entry's picture need not follow its
        // position.
        images.SetItemImage(0, 2);
        images.SetCurSel(1);
        CCtrlComboBox focused;
        focused.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, RECT{10, 180, 170, 204},
                       &sheet, 7);
        for (const char* s : {"Focused", "Wipe"})
            focused.AddString(s);
        focused.SetCurSel(0);
        // The casts give the list a single type; it could not be deduced from pointers to
        // different classes.
        for (CComboBox* c : {static_cast<CComboBox*>(&combo), static_cast<CComboBox*>(&disabled),
                             static_cast<CComboBox*>(&hot), static_cast<CComboBox*>(&pressed),
                             static_cast<CComboBox*>(&off), static_cast<CComboBox*>(&images),
                             static_cast<CComboBox*>(&focused)})
            c->SetFont(font);
        QApplication::processEvents();
        // Runs an event loop for 60 ms. processEvents() would handle what is due and return at
        // once, and timers of the combo boxes that are not due yet would not fire.
        auto settle = [] {
            QEventLoop wait;
            QTimer::singleShot(60, &wait, &QEventLoop::quit);
            wait.exec();
        };
        // Pressed: the cursor comes in, the button goes down, the next timer
        // step shows it. Then the cursor rests over the hot one.
        const LPARAM inside = MAKELPARAM(150, 12);
        // The real cursor is moved as well as the message sent, so that the message and the
        // cursor's position agree when the box checks on its timer.
        QCursor::setPos(pressed.GetWidget()->mapToGlobal(QPoint(150, 12)));
        pressed.SendMessage(WM_MOUSEMOVE, 0, inside);
        pressed.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, inside);
        settle();
        // The pressed box gets no button release, so it stays down while the cursor goes on to the
        // other one.
        QCursor::setPos(hot.GetWidget()->mapToGlobal(QPoint(150, 12)));
        hot.SendMessage(WM_MOUSEMOVE, 0, inside);
        settle();
        // The focused one keeps its raised frame without the cursor.
        sheet.GetWidget()->activateWindow();
        settle();
        // The sheet is activated first, since a control in an inactive window does not really hold
        // the keyboard focus. Each step gets its own wait to take effect.
        focused.SetFocus();
        settle();
        // Taken before a list is dropped, so no list covers the boxes. The lists are then pasted
        // into this image.
        QImage shot = Shot(sheet);
        // A dropped list is a window of its own and not part of the sheet's picture. It is opened,
        // its contents are copied and it is closed again, so the next one finds none open.
        auto dropped = [](CComboBox& c) {
            c.ShowDropDown(TRUE);
            QApplication::processEvents();
            const QImage list = c.GetCombo()->view()->viewport()->grab().toImage();
            c.ShowDropDown(FALSE);
            return list;
        };
        {
            // In a block of its own, so the painter is finished before the image is saved.
            QPainter paste(&shot);
            paste.drawImage(10, 112, dropped(disabled));
            paste.drawImage(180, 112, dropped(images));
            paste.drawImage(180, 164, dropped(combo));
        }
        const QString path = folder + "/combos.png";
        const bool saved = shot.save(path, "PNG");
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
        ok &= saved;
        // After the last picture, as the combo box with images draws from this list.
        ImageList_Destroy(pictures);
    }
    {
        // Each kind of edit, framed by WS_BORDER or WS_EX_CLIENTEDGE; one
        // focused with its caret, one disabled.
        Sheet sheet(360, 148);
        CEdit border, sunken, off;
        CCtrlEdit plain;
        CCtrlEditNumeric number(5, 2);
        CCtrlEditMasked masked(QString("##-##-##"));
        CCtrlEditTime time;
        const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        border.Create(child | WS_BORDER, RECT{10, 10, 170, 32}, &sheet, 1);
        border.SetWindowText("WS_BORDER");
        sunken.Create(child, RECT{180, 10, 340, 32}, &sheet, 2);
        // Added after creation, as this Create takes no extended style. SWP_FRAMECHANGED makes the
        // window work out its frame anew; without it the new edge would not show.
        sunken.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
        sunken.SetWindowText("WS_EX_CLIENTEDGE");
        plain.Create(child | WS_BORDER, RECT{10, 44, 170, 66}, &sheet, 3);
        plain.SetWindowText("Focused, typing");
        number.Create(child | WS_BORDER, RECT{180, 44, 340, 66}, &sheet, 4);
        number.SetValue(12.5);
        masked.Create(child | WS_BORDER, RECT{10, 78, 170, 100}, &sheet, 5);
        masked.SetWindowText("12-34-56");
        time.Create(child | WS_BORDER, RECT{180, 78, 340, 100}, &sheet, 6);
        time.SetWindowText("12:30");
        off.Create(child | WS_BORDER | WS_DISABLED, RECT{10, 112, 170, 134}, &sheet, 7);
        off.SetWindowText("Disabled");
        for (CEdit* e : {static_cast<CEdit*>(&border), static_cast<CEdit*>(&sunken),
                         static_cast<CEdit*>(&plain), static_cast<CEdit*>(&number),
                         static_cast<CEdit*>(&masked), static_cast<CEdit*>(&time), &off})
            e->SetFont(font);
        // After the last edit is made, so that none of the later steps moves the focus away.
        plain.SetFocus();
        // An empty selection sets the caret: after the seven letters of "Focused", before the
        // comma.
        plain.SetSel(7, 7);
        QApplication::processEvents();
        ok &= Save(sheet, folder, "edits");
    }
    {
        // List headers: the sort arrow up and down at each alignment, an
        // ellipsis, and a column being dragged to the end with its picture
        // and the insertion marker pasted where they float.
        Sheet sheet(460, 120);
        CCtrlListHeader headers[3];
        const char* texts[3][4] = {{"Name", "Size", "Date taken", "Kind"},
                                   {"Picture", "Transition time", "A caption much too long", "S"},
                                   {"Dragged", "Second", "Third", "Fourth"}};
        const int formats[4] = {HDF_LEFT, HDF_RIGHT, HDF_CENTER, HDF_LEFT};
        for (int h = 0; h < 3; ++h) {
            headers[h].Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS | HDS_DRAGDROP,
                              RECT{10, 10 + 36 * h, 450, 34 + 36 * h}, &sheet, UINT(10 + h));
            headers[h].SetFont(font);
            for (int c = 0; c < 4; ++c) {
                // pszText wants a writable buffer, so the literal is copied. The copy lasts for
                // this pass of the loop.
                std::string text = texts[h][c];
                HDITEM item{};
                item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
                // Three columns of 120 and one of 80 make 440, the width of the header from 10 to
                // 450.
                item.cxy = c == 3 ? 80 : 120;
                item.pszText = text.data();
                item.fmt = HDF_STRING | formats[c];
                headers[h].InsertItem(c, &item);
            }
        }
        // Columns 0, 1 and 2 are aligned left, right and centred, so the three marks show the
        // arrow beside each alignment.
        headers[0].SetSortMark(0, TRUE);
        headers[1].SetSortMark(1, FALSE);
        headers[2].SetSortMark(2, TRUE);
        CCtrlListHeader& drag = headers[2];
        // Pressed inside the first column, then moved by 30, enough to begin a drag, then to 420.
        // The last column runs from 360 to 440, so 420 is past its middle and the drop would fall
        // at the end.
        drag.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 12));
        drag.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 12));
        drag.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(420, 12));
        QApplication::processEvents();
        QImage shot = Shot(sheet);
        {
            QPainter paste(&shot);
            // In the shot's device pixels.
            const qreal ratio = shot.devicePixelRatio();
            const QPoint origin = sheet.GetWidget()->mapToGlobal(QPoint(0, 0));
            // Either window may be missing, and is then passed over.
            for (CWnd* floating : {drag.GetDragPicture(), drag.GetDropMarker()}) {
                if (!floating)
                    continue;
                QWidget* w = floating->GetWidget();
                const QPoint at = (w->mapToGlobal(QPoint(0, 0)) - origin) * ratio;
                // The clip set for one window must not cut the next, so the painter's state is
                // kept here and put back after drawing.
                paste.save();
                // A window with a mask is not a full rectangle, but its picture is. Clipping to
                // the mask keeps the corners outside it from covering the header.
                if (!w->mask().isEmpty()) {
                    QPainterPath clip;
                    clip.addRegion(w->mask());
                    paste.setClipPath(QTransform::fromScale(ratio, ratio).map(clip).translated(at));
                }
                QImage picture = Shot(*floating);
                picture.setDevicePixelRatio(1);
                paste.drawImage(at, picture);
                paste.restore();
            }
        }
        // Ends the drag without moving the column. It comes after the pasting, because the two
        // floating windows go with the drag.
        drag.SendMessage(WM_CANCELMODE);
        const QString path = folder + "/list_header.png";
        const bool saved = shot.save(path, "PNG");
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
        ok &= saved;
    }
    {
        // A tooltip resting under the pointer over a button.
        Sheet sheet(360, 90);
        CCtrlBtnMac play;
        play.Create("Play", WS_CHILD | WS_VISIBLE, Cell(0, 0), &sheet, 1);
        play.SetFont(font);
        CToolTipCtrl tip;
        tip.Create(&sheet);
        tip.SetDelayTime(TTDT_INITIAL, 10);
        tip.AddTool(&play, "Play the album from its first slide", nullptr, 1);
        QApplication::processEvents();
        const MSG move{play.GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(40, 12)};
        // The tip learns of the mouse through messages relayed to it, so one made by hand starts
        // the delay without the real cursor.
        tip.RelayEvent(&move);
        // Looks every 20 ms and goes on as soon as the tip is up, giving up after 3000 ms.
        for (int waited = 0; waited < 3000 && !tip.IsTipShown(); waited += 20) {
            QEventLoop wait;
            QTimer::singleShot(20, &wait, &QEventLoop::quit);
            wait.exec();
        }
        QApplication::processEvents();
        // The tip is a window of its own: the picture is the screen there.
        sheet.UpdateWindow();
        const QImage shot = ScreenPicture(sheet.GetWidget());
        const QString path = folder + "/tooltips.png";
        // A screen without the tip is not written and counts as a failure.
        const bool saved = tip.IsTipShown() && shot.save(path, "PNG");
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
        ok &= saved;
    }
    {
        Sheet owner(500, 300);
        SampleDialog dialog(&owner);
        // Created without a modal loop, so the picture can be taken straight away. If Create
        // fails, Save is not tried and the failure still reaches ok.
        ok &= dialog.Create(103, &owner) && Save(dialog, folder, "dialog");
    }
    // Called with the box that MsgBox below builds. It takes the picture, and IDNO stands for the
    // button a user would press, so the call returns without anyone at the keys.
    CCtrlMsgBox::SetTestSeam([&](CCtrlMsgBox& box) {
        ok &= Save(box, folder, "message_box");
        return IDNO;
    });
    CCtrlMsgBox::MsgBox(nullptr, "Remove the selected slides from the album?", "Pixvane",
                        MB_YESNO | MB_ICONQUESTION | MB_HELP);
    // Without this, a later message box would be answered here too and would overwrite the
    // picture.
    CCtrlMsgBox::SetTestSeam(nullptr);
    {
        // The list view in icon mode, one picture moved off the grid, and in
        // report mode with columns, small pictures and a full-row selection.
        HIMAGELIST big = ImageList_Create(64, 48, ILC_COLOR32, 0, 8);
        HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 0, 8);
        const QColor tones[] = {QColor(200, 80, 40),  QColor(40, 140, 90),  QColor(50, 90, 200),
                                QColor(210, 170, 40), QColor(120, 60, 160), QColor(30, 160, 180)};
        // The same six pictures go into both lists in the same order, so an item's image index
        // fits either view.
        for (const QColor& tone : tones) {
            QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&picture);
            QLinearGradient sky(0, 0, 64, 48);
            sky.setColorAt(0, tone.lighter(160));
            sky.setColorAt(1, tone.darker(150));
            p.fillRect(picture.rect(), sky);
            p.setPen(Qt::white);
            // A rectangle drawn with a pen reaches one pixel beyond its width and height, so it is
            // made one smaller to keep the right and bottom lines inside the picture.
            p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
            // The painter has to let go of the picture before the image lists copy it.
            p.end();
            ImageList_AddImage(big, picture);
            ImageList_AddImage(small, picture.scaled(16, 16));
        }
        const char* names[] = {"Beach.jpg",  "Harbour at dusk.jpg", "Lake.jpg",
                               "Market.jpg", "Old town.jpg",        "Sunset over the bay.jpg"};
        const char* times[] = {"5.0", "4.5", "6.0", "5.0", "3.0", "7.5"};
        const char* effects[] = {"Fade", "Wipe left", "Dissolve", "Fade", "Zoom", "Slide up"};
        {
            Sheet sheet(460, 300);
            CListCtrl list;
            list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SHOWSELALWAYS,
                        RECT{10, 10, 450, 290}, &sheet, 1);
            list.SetFont(font);
            list.SetImageList(big, LVSIL_NORMAL);
            for (int i = 0; i < 6; ++i)
                list.InsertItem(i, names[i], i);
            list.SetItemPosition(5, POINT{180, 170});
            // One item selected with the focus and one selected without it, so that the two can be
            // compared.
            list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
            ok &= Save(sheet, folder, "list_icons");
        }
        {
            Sheet sheet(460, 300);
            CListCtrl list;
            list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                        RECT{10, 10, 450, 290}, &sheet, 1);
            list.SetFont(font);
            list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
            list.SetImageList(small, LVSIL_SMALL);
            list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
            list.InsertColumn(1, "Time", LVCFMT_RIGHT, 70);
            list.InsertColumn(2, "Transition", LVCFMT_LEFT, 150);
            for (int i = 0; i < 6; ++i) {
                // InsertItem fills column 0 and makes the row; the other columns can be set once
                // it exists.
                list.InsertItem(i, names[i], i);
                list.SetItemText(i, 1, times[i]);
                list.SetItemText(i, 2, effects[i]);
            }
            list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
            ok &= Save(sheet, folder, "list_report");
        }
        {
            // The time of the third row edited in place, typed longer than
            // its cell.
            Sheet sheet(460, 300);
            CCtrlList list;
            list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS,
                        RECT{10, 10, 450, 290}, &sheet, 1);
            list.SetFont(font);
            list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
            list.SetImageList(small, LVSIL_SMALL);
            list.InsertColumn(0, "Name", LVCFMT_LEFT, 200);
            list.InsertColumn(1, "Time", LVCFMT_RIGHT, 70);
            list.InsertColumn(2, "Transition", LVCFMT_LEFT, 150);
            for (int i = 0; i < 6; ++i) {
                list.InsertItem(i, names[i], i);
                list.SetItemText(i, 1, times[i]);
                list.SetItemText(i, 2, effects[i]);
            }
            list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            // The program's header in place of the list's strip, sorted by name.
            CCtrlListHeader header;
            list.SetHeaderCtrl(&header);
            header.SetSortMark(0, TRUE);
            // Row 2 and column 1 count from 0, which makes it the time of the third row. The
            // pointer is null when no edit was opened.
            if (CCtrlListEdit* edit = list.EditCellText(2, 1, "6.0", nullptr)) {
                edit->SetWindowText("6.0 seconds, then a pause");
                // Text set by SetWindowText is not typing. One real character follows, so the edit
                // also goes through what it does for a key.
                edit->SendMessage(WM_CHAR, ' ');
            }
            ok &= Save(sheet, folder, "list_cell_edit");
        }
        {
            // The picture of two icons dragged, over the list it came from:
            // the first icon with the badge, clear where nothing was drawn.
            Sheet sheet(460, 300);
            CCtrlList list;
            list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SHOWSELALWAYS,
                        RECT{10, 10, 450, 290}, &sheet, 1);
            list.SetFont(font);
            list.SetImageList(big, LVSIL_NORMAL);
            for (int i = 0; i < 6; ++i)
                list.InsertItem(i, names[i], i);
            list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
            // This drag list is made for the caller, who destroys it below once its picture has
            // been copied out.
            HIMAGELIST drag = list.CreateDragImageEx(0);
            QImage shot = Shot(sheet);
            const QImage picture = ImageList_GetImage(drag, 0);
            if (!picture.isNull()) {
                // A grab with a device pixel ratio paints in logical pixels.
                const double r = shot.devicePixelRatio() > 1.0 ? 1.0 : double(shot.width()) / 460.0;
                QPainter p(&shot);
                // The position is given in the sheet's own units, 460 wide. A grab that is 920
                // wide and carries a ratio of 1 gives r = 2, so the picture lands at 500, 300 and
                // is drawn twice as large.
                p.drawImage(QRectF(250 * r, 150 * r, picture.width() * r, picture.height() * r),
                            picture);
            }
            ImageList_Destroy(drag);
            const QString path = folder + "/list_drag.png";
            // The sheet alone, without the dragged picture, is not saved and counts as a failure.
            const bool saved = !picture.isNull() && shot.save(path, "PNG");
            std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
            ok &= saved;
        }
        // The blocks above have ended, so no list window is left that draws from either image
        // list.
        ImageList_Destroy(big);
        ImageList_Destroy(small);
    }
    ok &= MenuShots(folder);
    {
        // The save dialog of a video, in a folder of a few files.
        const QString files = folder + "/file_dialog_folder";
        QDir().mkpath(files + "/Holiday");
        // Opening for writing is enough to create an empty file; the temporary object closes it.
        for (const char* name : {"Summer.avi", "Winter.avi", "notes.txt"})
            QFile(files + "/" + name).open(QIODevice::WriteOnly);
        bool saved = false;
        // Set before the dialog is opened, as BrowseSaveFileOfType does not return until it is
        // closed. The timer fires inside the dialog's own event loop.
        QTimer::singleShot(600, [&] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                // Small enough for the virtual screen at ratio 2.
                dialog->setGeometry(0, 0, 500, 340);
                // The new size has to be laid out and painted before the screen is read.
                QEventLoop settle;
                QTimer::singleShot(200, &settle, &QEventLoop::quit);
                settle.exec();
                const QString path = folder + "/file_dialog.png";
                // Taken from the screen directly, since this dialog is reached as a plain QWidget
                // and not as a CWnd that Shot could use.
                saved = dialog->screen()->grabWindow(dialog->winId()).save(path, "PNG");
                std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
                // Cancels the dialog, which lets the call that opened it return.
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        BrowseSaveFileOfType("avi", "AVI video", "avi", files.toStdString().c_str());
        // The made-up folder stood among the pictures, so it is removed again.
        QDir(files).removeRecursively();
        ok &= saved;
    }
    {
        // The two sliders: marks under a channel (one selected, one
        // disabled), the bevelled trackbar with its selection handles, a
        // volume slider and a vertical one.
        Sheet sheet(420, 170);
        CCtrlSlider marks, greyed;
        marks.CreateWithMessages(WS_CHILD | WS_VISIBLE, RECT{10, 10, 410, 40}, &sheet, 1, 1035,
                                 1034, 1036);
        greyed.CreateWithMessages(WS_CHILD | WS_VISIBLE, RECT{10, 45, 410, 75}, &sheet, 2, 1035,
                                  1034, 1036);
        // Both sliders get the same range, marks and position, so the picture shows what disabling
        // changes. The range comes first, so that the marks and the position lie inside it.
        for (CCtrlSlider* s : {&marks, &greyed}) {
            s->SetRange(0, 100);
            for (int m : {10, 35, 60, 80})
                s->AddMark(m);
            s->SetPos(45);
        }
        marks.SelectMark(2, FALSE);
        greyed.EnableWindow(FALSE);
        CCtrlSliderMac ruler, volume, upright;
        ruler.Create(WS_CHILD | WS_VISIBLE | TBS_ENABLESELRANGE | TBS_AUTOTICKS,
                     RECT{10, 80, 410, 110}, &sheet, 3);
        ruler.SetLimits(0, 100);
        ruler.MoveWindow(10, 80, 400, 31);
        ruler.SetTicFreq(10);
        // The selection can be shown because the slider was made with TBS_ENABLESELRANGE. The
        // position 50 lies in the middle of it.
        ruler.SetSelection(30, 70);
        ruler.SetPosition(50);
        volume.Create(WS_CHILD | WS_VISIBLE | TBS_BOTH | TBS_NOTICKS, RECT{10, 120, 210, 150},
                      &sheet, 4);
        volume.SetRange(0, 100);
        volume.SetPosition(80);
        upright.Create(WS_CHILD | WS_VISIBLE | TBS_VERT | TBS_LEFT | TBS_AUTOTICKS,
                       RECT{360, 112, 390, 168}, &sheet, 5);
        upright.SetTicFreq(25);
        upright.SetPosition(30);
        ok &= Save(sheet, folder, "sliders");
    }
    {
        // The music strip: three tracks looped to the album, faded in and
        // out, its end in view; below, scrolled on to the repetitions.
        Sheet sheet(520, 80);
        QTemporaryDir files;
        // The strips are given a pointer to this vector. It is declared before them and so
        // outlives them.
        std::vector<CMusicFile> music(3);
        const int seconds[] = {12, 8, 15};
        const char* names[] = {"Morning Walk.wav", "Harbour Lights.wav", "Long Road Home.wav"};
        for (int i = 0; i < 3; ++i) {
            const std::string path = files.filePath(names[i]).toStdString();
            QFile out(QString::fromStdString(path));
            out.open(QIODevice::WriteOnly);
            // 8000 for each second: the track of 12 seconds asks for 96000.
            const std::string wav = pixvane::test::TinyWav(8000 * seconds[i]);
            out.write(wav.data(), static_cast<qint64>(wav.size()));
            // Closed before SetFile is given the path, so that no part of the sound is still in a
            // buffer.
            out.close();
            music[i].SetFile(path, TRUE);
        }
        ShotTimeline strip, scrolled;
        strip.Create(WS_CHILD | WS_VISIBLE, RECT{10, 5, 510, 35}, &sheet, 0xFFFF);
        strip.SetMusic(&music);
        strip.SetMusicParams(3, 4, 2);
        scrolled.Create(WS_CHILD | WS_VISIBLE, RECT{10, 42, 510, 72}, &sheet, 0xFFFF);
        // The tracks last 12 + 8 + 15 = 35 seconds, so a view that starts at 40 is already past
        // their first run. The length of 120 lies beyond its end at 90.
        scrolled.start = 40;
        scrolled.end = 90;
        scrolled.length = 120;
        scrolled.flag = 0;
        scrolled.SetMusic(&music);
        scrolled.SetMusicParams(0, 0, 2);
        for (CWnd* w : {static_cast<CWnd*>(&strip), static_cast<CWnd*>(&scrolled)})
            w->SetFont(font);
        ok &= Save(sheet, folder, "music_timeline");
    }
    {
        // The album views' tool bar: all of it with a hot, a checked, a
        // pressed and a disabled button; below, in a band too narrow for
        // it, with the chevron; and the chevron's drop with the rest.
        Sheet sheet(420, 120);
        ShotToolBar full, folded;
        for (ShotToolBar* bar : {&full, &folded}) {
            bar->CreateEx(&sheet, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                          RECT{2, 2, 2, 2});
            bar->LoadToolBar(141);
            bar->LoadImages(141, 0xC0C0C0);
        }
        // The size the bar takes as one horizontal row without stretching. It sets the window of
        // the full bar and the ideal size of the band below.
        const SIZE size = full.CalcFixedLayout(FALSE, TRUE);
        full.MoveWindow(10, 10, size.cx, size.cy);
        full.SetHot(0);
        full.CheckButton(32784);
        full.PressButton(32873);
        full.EnableButton(33064, FALSE);
        CCtrlChevBar bands;
        bands.Create(&sheet);
        // The band is told the full width as its ideal but stands in a window of 200. That
        // shortage is what brings up the chevron.
        const SIZE ideal{size.cx, size.cy + 10};
        bands.AddBand(&folded, 0, nullptr, 0x220, &ideal);
        bands.MoveWindow(10, 60, 200, ideal.cy);
        folded.EnableButton(32794, FALSE);
        ok &= Save(sheet, folder, "toolbar_chevron");
        RECT chevron{};
        if (bands.GetChevronRect(0, &chevron)) {
            // The press goes to the middle of the chevron, in the coordinates of the band window,
            // and opens the drop with the buttons that found no room.
            bands.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON,
                              MAKELPARAM((chevron.left + chevron.right) / 2, 10));
            if (CCtrlChevDrop* drop = bands.GetDrop())
                ok &= Save(*drop, folder, "chevron_drop");
        }
    }
    {
        // A vertical splitter between a tree's place and a page, and a
        // horizontal one under the page's upper part, both attached to their panes.
        Sheet sheet(360, 200);
        // The system colour brush comes by index, so the panes follow the dark theme like the
        // sheets do.
        struct Pane : CWnd {
            explicit Pane(int colour) { m_background = GetSysColorBrush(colour); }
        };
        // Declared before the splitters, which are attached to them, so the panes are the last to
        // go.
        Pane left(COLOR_WINDOW), right(COLOR_BTNFACE), top(COLOR_WINDOW), bottom(COLOR_WINDOW);
        CCtrlSplitter upright, across;
        // Made with an empty rectangle, since AttachPanes ties it to the two panes that it stands
        // between.
        upright.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, &sheet, 4096, FALSE);
        left.Create("", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 120, 200}, &sheet, 1);
        right.Create("", WS_CHILD | WS_VISIBLE, RECT{120, 0, 360, 200}, &sheet, 2);
        upright.AttachPanes(&left, &right, TRUE, TRUE);
        // A child of the right pane, as are its two panes, so their rectangles count from that
        // pane's corner. The right pane has to be created before them.
        across.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, &right, 4097, TRUE);
        top.Create("", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 0, 236, 90}, &right, 3);
        bottom.Create("", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{0, 90, 236, 200}, &right, 4);
        across.AttachPanes(&top, &bottom, TRUE, TRUE);
        ok &= Save(sheet, folder, "splitter");
    }
    {
        // The progress bars: the text bar at the start, a third of the way
        // (its text over both parts), with a text of its own and done; the
        // bevelled bar part done, full, with its stripes, and upright.
        Sheet sheet(420, 150);
        CCtrlProgTxt start, third, named, done;
        const int positions[] = {0, 37, 64, 100};
        CCtrlProgTxt* texts[] = {&start, &third, &named, &done};
        for (int i = 0; i < 4; ++i) {
            texts[i]->Create(WS_CHILD | WS_VISIBLE, RECT{10, 10 + 24 * i, 260, 30 + 24 * i}, &sheet,
                             1 + i);
            texts[i]->SetFont(font);
            texts[i]->SetPos(positions[i]);
        }
        named.SetWindowText("Writing the disc");
        CCtrlProgMac half, full, stripes, upright;
        half.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH, RECT{10, 108, 260, 116}, &sheet,
                    5);
        half.SetBarColor(0xFF0000);
        half.SetRange32(0, 100);
        half.SetPos(45);
        full.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, RECT{10, 122, 130, 140}, &sheet, 6);
        full.SetRange32(0, 10);
        full.SetPos(10);
        stripes.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, RECT{140, 122, 260, 140}, &sheet, 7);
        stripes.SetAnimated(TRUE);
        // The timer's message is sent by hand seven times, so the stripes stand at the same phase
        // in every run, however fast the machine is.
        for (int i = 0; i < 7; ++i)
            stripes.SendMessage(WM_TIMER, CCtrlProgMac::kStripeTimer, 0);
        stripes.SetAnimated(FALSE);
        stripes.SetAnimated(TRUE);  // still, at its phase, for the picture
        // Switching the animation on starts its timer again, and Save works off events. Without
        // stopping it the stripes could move on before the picture.
        KillTimer(stripes.GetSafeHwnd(), CCtrlProgMac::kStripeTimer);
        upright.Create(WS_CHILD | WS_VISIBLE | PBS_VERTICAL, RECT{280, 10, 300, 140}, &sheet, 8);
        upright.SetRange32(0, 100);
        upright.SetPos(60);
        ok &= Save(sheet, folder, "progress");
    }
    {
        // The colour picker on a blue in its first mode (H), then on an
        // orange with G on the bar.
        const struct {
            COLORREF colour;
            int mode;
            const char* name;
        } pickers[] = {{RGB(40, 90, 200), -1, "color_picker"},
                       {RGB(230, 140, 30), 1, "color_picker_g"}};
        for (const auto& p : pickers) {
            CDlgColorPicker picker(p.colour);
            bool saved = false;
            // Set before DoModal, in whose loop it fires. The references it captures hold, because
            // DoModal returns before they go out of scope.
            QTimer::singleShot(300, [&] {
                // The first picker has -1 and stays in the mode it opens in. The second sends the
                // click of the button one after R, which is G.
                if (p.mode >= 0)
                    picker.SendMessage(WM_COMMAND,
                                       MAKEWPARAM(CDlgColorPicker::kModeR + p.mode, BN_CLICKED), 0);
                saved = Save(picker, folder, p.name);
                // Closes the picker so that DoModal returns. saved is read after that, and would
                // still be false had the timer not run.
                picker.EndDialog(IDCANCEL);
            });
            picker.DoModal();
            ok &= saved;
        }
    }
    {
        // The path box with its button, and the background page in a tab
        // panel, in picture mode with a path.
        class Page : public CCtrlTabPanelPg_Bkg {
        public:
            // The sample page has no settings behind it, so there is nothing to load or to store;
            // its values are set directly below.
            void LoadValues() override {}
            void StoreValues() override {}
        };
        Sheet sheet(520, 250);
        CCtrlEditBrowse box(CCtrlEditBrowse::kSave);
        box.AddFilter("mpg", "MPEG");
        box.Create(RECT{10, 10, 410, 32}, &sheet, 1);
        box.SetPath("/home/user/Videos/Holiday.mpg");
        CCtrlTabPanel panel;
        panel.Create(0, RECT{10, 44, 510, 240}, &sheet, WS_CHILD | WS_VISIBLE, 2);
        Page page;
        page.Create(&panel, RECT{0, 0, 0, 0}, 8192, WS_CHILD | WS_VISIBLE);
        panel.AddPage(0, &page);
        panel.SetCurPage(0);
        page.SetColor(RGB(40, 90, 200));
        page.SetColorMode(FALSE);
        page.GetPathEdit().SetWindowText("/home/user/Pictures/Sunset over the harbour.jpg");
        page.GetOption().SetCheck(BST_CHECKED);
        ok &= Save(sheet, folder, "small_controls");
    }
    {
        // Two busy trees over made-up folders, their pictures' thumbnails as
        // the images: one filled with a folder open, one caught in the middle
        // of a fill (the picture of before, the placeholder and busy mark).
        QTemporaryDir pictures;
        const struct {
            const char* name;
            int w, h;
            QColor colour;
        } files[] = {{"wide.png", 400, 200, QColor(200, 40, 30)},
                     {"tall.png", 150, 300, QColor(40, 160, 60)},
                     {"square.png", 200, 200, QColor(40, 90, 200)}};
        CCtrlImgList thumbs;
        thumbs.CreateList(16, 16, RGB(255, 255, 255));
        for (const auto& f : files) {
            QImage image(f.w, f.h, QImage::Format_RGB32);
            image.fill(f.colour);
            const QString path = pictures.filePath(f.name);
            image.save(path, "PNG");
            // The pictures are added in the order of the table, so the tree items can use their
            // own number as the image index.
            thumbs.AddImageFile(path.toStdString().c_str());
        }
        class ShotTree : public CCtrlTreeWait {
        public:
            // When set, it runs in place of filling a node below the root. That gives the caller a
            // moment in the middle of an expansion.
            std::function<void()> midFill;
            // Sets the busy state through the tree's own members, without a folder being read. It
            // does not repaint by itself.
            void ShowBusy(HICON icon) {
                m_strPlaceholder = "Reading folder...";
                m_hBusyIcon = icon;
                m_bShowPlaceholder = TRUE;
            }

        protected:
            // The root gets its three items in any case, so that there is something to expand. A
            // node below it either runs midFill and stays without children, or gets three
            // children.
            BOOL FillChildren(HTREEITEM node) override {
                if (midFill && node != TVI_ROOT) {
                    midFill();
                    return TRUE;
                }
                const char* names[] = {"Holiday 2024", "Garden", "Family"};
                for (int i = 0; i < 3; ++i) {
                    HTREEITEM item = InsertItem(names[i], i, i, node);
                    TVITEM flag{};
                    flag.mask = TVIF_CHILDREN;
                    flag.hItem = item;
                    // A count of 1 gives a top item its expand button before it has children; they
                    // are filled in when it is opened. The items below get 0 and so no button.
                    flag.cChildren = node == TVI_ROOT ? 1 : 0;
                    SetItem(&flag);
                }
                return TRUE;
            }
        };
        Sheet sheet(420, 170);
        ShotTree filled, busy;
        HICON mark = MakeIcon();
        const DWORD style =
            WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
        filled.Create(style, RECT{10, 10, 200, 160}, &sheet, 1);
        busy.Create(style, RECT{220, 10, 410, 160}, &sheet, 2);
        for (ShotTree* t : {&filled, &busy}) {
            t->SetFont(font);
            t->SetImageList(thumbs, TVSIL_NORMAL);
            t->Refresh(TVI_ROOT);
        }
        filled.Expand(filled.GetRootItem(), TVE_EXPAND);
        // After Refresh, so the top items are filled normally, and before Expand, during which the
        // picture is taken.
        busy.ShowBusy(mark);
        bool saved = false;
        // Save runs from inside the expansion. If the tree never asks for the children, saved
        // stays false and the picture counts as failed.
        busy.midFill = [&] { saved = Save(sheet, folder, "busy_tree"); };
        busy.Expand(busy.GetRootItem(), TVE_EXPAND);
        ok &= saved;
        DestroyIcon(mark);
    }
    {
        // The previous/next strip: at its first item, in the middle, with
        // none selected, and a low strip whose buttons take its height.
        class Strip : public CCtrlPrevNextBase {
        public:
            Strip() : CCtrlPrevNextBase(0) {}

        protected:
            // The base asks for the label and gets the address of a member, so the label lives as
            // long as the strip and is not the base's to delete.
            CWnd* CreateLabel(CWnd* parent, UINT id) override {
                m_label.Create("", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE,
                               RECT{0, 0, 0, 0}, parent, id);
                return &m_label;
            }
            void SetLabelText(const char* text) override { m_label.SetText(text); }

        private:
            CCtrlLabel m_label;
        };
        Sheet sheet(300, 150);
        Strip strips[4];
        const int heights[] = {30, 30, 40, 20};
        // Indices from 0, with -1 for none; 2 is the last of the three pages.
        const int selections[] = {0, 1, -1, 2};
        int y = 10;
        // The strips stand below each other with gaps of 6: their tops are at 10, 46, 82 and 128,
        // and the last ends at 148 on a sheet 150 high.
        for (int i = 0; i < 4; ++i) {
            strips[i].Create(WS_CHILD | WS_VISIBLE, RECT{10, y, 290, y + heights[i]}, &sheet,
                             10 + i);
            strips[i].SetFont(font);
            // GetLabel gives a plain CWnd. The cast holds because CreateLabel above made the label
            // a CCtrlLabel.
            static_cast<CCtrlLabel*>(strips[i].GetLabel())->SetTextFont(font);
            strips[i].GetPrevButton().SetFont(font);
            strips[i].GetNextButton().SetFont(font);
            for (const char* page : {"Menu page 1", "Menu page 2", "Menu page 3"})
                strips[i].AddItem(page);
            // After the items, since a selection needs them to be there.
            strips[i].SetCurSel(selections[i]);
            y += heights[i] + 6;
        }
        ok &= Save(sheet, folder, "prev_next");
    }
    {
        // The thumbnail picture list and the media browser over a home
        // folder of forty generated photographs.
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QString pictures = home + "/Pictures/Holiday";
        for (const char* sub : {"/Pictures/Holiday", "/Pictures/Garden", "/Music", "/Videos",
                                "/Documents", "/Downloads"})
            QDir().mkpath(home + sub);
        std::vector<std::string> photos;
        for (int i = 0; i < 40; ++i) {
            QImage photo(320, 240, QImage::Format_RGB32);
            QPainter p(&photo);
            QLinearGradient sky(0, 0, 0, 240);
            // The remainder keeps the hue between 0 and 359, as fromHsv demands. 37 and 360 have
            // no common factor, so the forty photographs all start from different hues.
            sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 90, 240));
            sky.setColorAt(1, QColor::fromHsv((i * 37 + 40) % 360, 200, 120));
            p.fillRect(photo.rect(), sky);
            p.setBrush(QColor::fromHsv((i * 71) % 360, 160, 200));
            p.setPen(Qt::NoPen);
            // The centre runs from 60 to 259 across and from 70 to 129 down, so a disc of radius
            // 34 stays whole inside 320 x 240.
            p.drawEllipse(QPoint(60 + (i * 23) % 200, 70 + (i * 11) % 60), 34, 34);
            p.setBrush(QColor::fromHsv((i * 53 + 120) % 360, 120, 90));
            p.drawRect(0, 170 - (i * 7) % 40, 320, 80);
            // The painter has to be finished before the photograph is saved.
            p.end();
            // Two digits, "Photo 01.jpg", so that sorting by name gives the order in which they
            // were made.
            const QString name =
                QString("%1/Photo %2.jpg").arg(pictures).arg(i + 1, 2, 10, QChar('0'));
            photo.save(name, "JPEG", 85);
            photos.push_back(name.toStdString());
        }
        QDir().mkpath(pictures + "/Best of");
        // The clip has the name of a video but no playable content; it is there as a file of
        // another kind in the folder, like the notes below.
        QFile clip(pictures + "/Harbour.mp4");
        if (clip.open(QIODevice::WriteOnly))
            clip.write(QByteArray(4096, 'v'));
        clip.close();
        QFile notes(pictures + "/Captions.txt");
        if (notes.open(QIODevice::WriteOnly))
            notes.write("Day one: the harbour\n");
        notes.close();
        {
            Sheet sheet(560, 420);
            CCtrlPicList list;
            list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_ICON | LVS_AUTOARRANGE,
                        RECT{10, 10, 550, 410}, &sheet, 1);
            list.SetFont(font);
            for (const std::string& photo : photos)
                list.InsertItem(photo.c_str(), -1, TRUE);
            list.InsertEmptyItem(nullptr, 3);
            list.LoadThumbnails(FALSE);
            // Waits until no image is pending, for at most 30 seconds; after that the picture is
            // taken as the list then stands. Events are worked off while waiting, so that loaded
            // thumbnails can arrive.
            PumpMessagesUntil(
                [&] {
                    for (int i = 0; i < list.GetItemCount(); ++i)
                        if (list.GetItemImage(i) == CCtrlPicList::IMG_PENDING)
                            return false;
                    return true;
                },
                30000);
            list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ok &= Save(sheet, folder, "pic_list");
        }
        {
            // The range slider with a band in the middle, and the crop view
            // over a photo: the crop bright, the rest lightened, a fixed
            // 16:9 shape.
            Sheet sheet(420, 300);
            CCtrlRange range;
            range.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 410, 30}, &sheet, 1, WM_USER + 1);
            range.SetRange(0, 60);
            range.SetSelection(12.5, 41);
            CCtrlPicViewCrop crop;
            crop.Create(WS_CHILD | WS_VISIBLE, RECT{10, 40, 410, 290}, &sheet, 2, "", TRUE);
            crop.SetBkColor(0x404040);
            crop.SetPicture(photos[3].c_str());
            crop.SetCropRect(0.1, -0.05, 0.6, 0.5);
            // 16.0 keeps the division in floating point; 16 / 9 would give 1, a square.
            crop.SetAspectRatio(16.0 / 9);
            ok &= Save(sheet, folder, "range_and_crop");
        }
        {
            // The frame and mask chooser over the program's own sets, one chosen.
            Sheet sheet(420, 200);
            CCtrlFrameMask chooser;
            chooser.Create(WS_CHILD | WS_VISIBLE, &sheet, RECT{0, 0, 420, 200}, 1);
            CCtrlPicList& sets = chooser.GetList();
            PumpMessagesUntil(
                [&] {
                    for (int i = 0; i < sets.GetItemCount(); ++i)
                        if (sets.GetItemImage(i) == CCtrlPicList::IMG_PENDING)
                            return false;
                    return true;
                },
                30000);
            // Set 3 is the fourth, so there have to be more than three before it is asked for.
            // With fewer the picture shows the chooser with nothing chosen by this code.
            if (chooser.GetSetCount() > 3)
                chooser.Select(chooser.GetSetFrame(3).c_str(), chooser.GetSetMask(3).c_str());
            ok &= Save(sheet, folder, "frame_mask");
        }
        // The browser finds the home folder through HOME, so it is pointed at the made-up one
        // before the shell is created and put back after the shell is gone.
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.toLocal8Bit());
        {
            Sheet sheet(760, 480);
            CCtrlShell shell;
            shell.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 760, 480}, &sheet, 1);
            CCtrlShellTree& tree = shell.GetTree();
            // The path is looked for below the first child of the root. The short run of the
            // message loop after it lets the file pane follow the selection.
            tree.SelectChild((home + "/Pictures/Holiday").toStdString(),
                             tree.GetChildItem(tree.GetRootItem()));
            PumpMessages(50);
            CCtrlShellList& items = shell.GetFilePane().GetList();
            items.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            ok &= Save(sheet, folder, "media_browser");
            // Switches the pane to thumbnails, which then have to be loaded; the wait below is for
            // them.
            shell.GetFilePane().ToggleView();
            PumpMessagesUntil(
                [&] {
                    // An item that cannot be read does not hold up the wait. One whose image is
                    // still pending does, until the 30 seconds are over.
                    for (int i = 0; i < items.GetItemCount(); ++i) {
                        LVITEM item{};
                        item.mask = LVIF_IMAGE;
                        item.iItem = i;
                        if (items.GetItem(&item) && item.iImage == CCtrlShellList::IMG_PENDING)
                            return false;
                    }
                    return true;
                },
                30000);
            ok &= Save(sheet, folder, "media_browser_thumbs");
        }
        qputenv("HOME", oldHome);
    }
    return ok ? 0 : 1;
}
