/*
 * Answers Win32's queries for system colours, brushes, metrics and fonts from one shared table,
 * filled either from Qt's palette and font or from a fixed classic scheme. The public colour calls
 * first run FollowDesktop, which installs an event filter once a GUI application exists; palette
 * and font events then lead to Refresh. Colours have two layers, the scheme's and those set by
 * SetSysColors, the latter winning. A change recolours the cached brushes before the windows are
 * told and redrawn.
 */
#include "platform/ui/SysColor.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Wnd.h"

namespace {

using Colours = std::array<COLORREF, COLOR_COUNT>;

// Indexed by the COLOR_ constants, so the order of the entries must match their values.
constexpr Colours kClassic = {
    RGB(192, 192, 192), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128),
    RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(192, 192, 192), RGB(0, 0, 255),     RGB(16, 132, 208),
    RGB(181, 181, 181)};

LOGFONT ClassicFont(LONG weight = FW_NORMAL) {
    LOGFONT f{};
    // A negative height measures the characters without the cell's leading: 8 points at 96 dots
    // per inch is 8 * 96 / 72, or about 11 pixels.
    f.lfHeight = -11;  // 8 points
    f.lfWeight = weight;
    f.lfCharSet = DEFAULT_CHARSET;
    std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", "Tahoma");
    return f;
}

// The stock GUI font as the drawing layer starts with it.
LOGFONT ClassicGuiFont() {
    LOGFONT f{};
    f.lfHeight = -11;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = ANSI_CHARSET;
    std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", "MS Shell Dlg");
    return f;
}

// False without an application and with a plain QCoreApplication, where the palette and fonts
// cannot be asked for; the classic values serve then.
bool HaveGui() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

COLORREF Ref(const QColor& c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

// The palette's roles in Windows' places: the window colour is where text
// is edited (Base), the button face and its bevel come from the button
// roles. Frames and the dark shadow are ink, as they are in the classic
// scheme (black): faces draw their check marks and radio dots in the dark
// shadow on the face or window colour, which a dark theme's shadow would
// hide.
Colours DesktopColours() {
    const QPalette p = QGuiApplication::palette();
    auto c = [&](QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active) {
        return Ref(p.color(group, role));
    };
    Colours t{};
    t[COLOR_SCROLLBAR] = c(QPalette::Midlight);
    t[COLOR_BACKGROUND] = c(QPalette::Dark);
    t[COLOR_ACTIVECAPTION] = c(QPalette::Highlight);
    t[COLOR_INACTIVECAPTION] = c(QPalette::Mid);
    t[COLOR_MENU] = c(QPalette::Window);
    t[COLOR_WINDOW] = c(QPalette::Base);
    t[COLOR_WINDOWFRAME] = c(QPalette::WindowText);
    t[COLOR_MENUTEXT] = c(QPalette::WindowText);
    t[COLOR_WINDOWTEXT] = c(QPalette::Text);
    t[COLOR_CAPTIONTEXT] = c(QPalette::HighlightedText);
    t[COLOR_ACTIVEBORDER] = c(QPalette::Button);
    t[COLOR_INACTIVEBORDER] = c(QPalette::Button);
    t[COLOR_APPWORKSPACE] = c(QPalette::Mid);
    t[COLOR_HIGHLIGHT] = c(QPalette::Highlight);
    t[COLOR_HIGHLIGHTTEXT] = c(QPalette::HighlightedText);
    t[COLOR_BTNFACE] = c(QPalette::Button);
    t[COLOR_BTNSHADOW] = c(QPalette::Dark);
    t[COLOR_GRAYTEXT] = c(QPalette::Text, QPalette::Disabled);
    t[COLOR_BTNTEXT] = c(QPalette::ButtonText);
    t[COLOR_INACTIVECAPTIONTEXT] = c(QPalette::WindowText, QPalette::Disabled);
    t[COLOR_BTNHIGHLIGHT] = c(QPalette::Light);
    t[COLOR_3DDKSHADOW] = c(QPalette::ButtonText);
    t[COLOR_3DLIGHT] = c(QPalette::Midlight);
    t[COLOR_INFOTEXT] = c(QPalette::ToolTipText);
    t[COLOR_INFOBK] = c(QPalette::ToolTipBase);
    t[25] = c(QPalette::Button);  // no colour of its own
    t[COLOR_HOTLIGHT] = c(QPalette::Link);
    t[COLOR_GRADIENTACTIVECAPTION] = c(QPalette::Highlight);
    t[COLOR_GRADIENTINACTIVECAPTION] = c(QPalette::Mid);
    return t;
}

// A font as GDI describes it, at the size Qt draws it.
LOGFONT LogFontOf(const QFont& font) {
    const QFontInfo info(font);
    LOGFONT f{};
    // Negative for a character height, as GDI reads it, and at least one pixel because a height of
    // 0 would ask GDI for its default size.
    f.lfHeight = -std::max(1, info.pixelSize());
    f.lfWeight = info.weight();
    f.lfItalic = info.italic();
    f.lfCharSet = DEFAULT_CHARSET;
    const QByteArray family = info.family().toUtf8();
    std::size_t n = std::min<std::size_t>(std::size_t(family.size()), LF_FACESIZE - 1);
    // Steps back while the first byte left out is a UTF-8 continuation byte, so that a cut name
    // does not end in half a character. With a limit of 31 bytes and a three-byte character at
    // offsets 30 to 32, n goes from 31 to 30 and the whole character is dropped. The zeroed record
    // supplies the terminator.
    while (n > 0 && n < std::size_t(family.size()) &&
           (static_cast<unsigned char>(family[qsizetype(n)]) & 0xC0) == 0x80)
        --n;
    std::memcpy(f.lfFaceName, family.constData(), n);
    return f;
}

// The character set does not count as a difference. The names are compared as strings, so bytes
// after the terminator do not matter.
bool SameFont(const LOGFONT& a, const LOGFONT& b) {
    return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           std::strcmp(a.lfFaceName, b.lfFaceName) == 0;
}

// The user-interface thread's only.
struct Table {
    bool classic = false;
    // True while a DesktopWatch exists; its constructor and destructor keep this in step.
    bool following = false;
    // Set while Refresh runs, so that a call coming back from a window's handler returns at once.
    bool updating = false;
    Colours base = kClassic;
    // Colours from SetSysColors. They are kept apart from base so that they survive a change of
    // scheme and can be dropped together by ResetSysColors.
    std::array<std::optional<COLORREF>, COLOR_COUNT> set{};
    // Made on first request by GetSysColorBrush and null until then.
    std::array<HBRUSH, COLOR_COUNT> brushes{};
    LOGFONT guiFont = ClassicGuiFont();

    COLORREF Colour(int i) const { return set[i] ? *set[i] : base[i]; }
};

// Built at the first call, so it can be used during the start-up of other static objects.
Table& TheTable() {
    static Table table;
    return table;
}

void RedrawAll() {
    // The list of widgets needs a QApplication; a QGuiApplication alone has none to redraw.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* w : QApplication::allWidgets())
        if (CWnd* wnd = CWnd::FromWidget(w))
            wnd->Invalidate(TRUE);
}

// After the colours changed: brushes take their new colours, every window
// hears of it and is redrawn, as Windows does.
void ColoursChanged() {
    Table& t = TheTable();
    // Recoloured in place, so handles that callers already hold stay valid and show the new
    // colour. This comes before the message, whose handlers may paint with them.
    for (int i = 0; i < COLOR_COUNT; ++i)
        if (t.brushes[i])
            t.brushes[i]->Recolour(t.Colour(i));
    CWnd::SendToAllWindows(WM_SYSCOLORCHANGE, 0, 0);
    RedrawAll();
}

// Takes the scheme's colours and GUI font; tells the windows when they
// changed.
void Refresh() {
    Table& t = TheTable();
    if (t.updating)
        return;
    t.updating = true;
    const bool desktop = !t.classic && HaveGui();
    const Colours colours = desktop ? DesktopColours() : kClassic;
    const LOGFONT font = desktop ? LogFontOf(QGuiApplication::font()) : ClassicGuiFont();
    const bool coloursChanged = colours != t.base;
    const bool fontChanged = !SameFont(font, t.guiFont);
    // Stored before ColoursChanged, which reads the new colours from the table. The GUI font is
    // replaced before that too, so windows hear of the change with both in place.
    t.base = colours;
    if (fontChanged) {
        t.guiFont = font;
        SetStockFont(DEFAULT_GUI_FONT, font);
    }
    // ColoursChanged ends with RedrawAll, so a change of both colours and font redraws once.
    if (coloursChanged)
        ColoursChanged();
    else if (fontChanged)
        RedrawAll();
    t.updating = false;
}

// Owned by the application object: it goes with it, and a later
// application is followed anew.
class DesktopWatch : public QObject {
public:
    explicit DesktopWatch(QObject* app) : QObject(app) { TheTable().following = true; }
    ~DesktopWatch() override { TheTable().following = false; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Sent to the application and to every widget: the first one does
        // the work, the others find nothing changed.
        if (event->type() == QEvent::ApplicationPaletteChange ||
            event->type() == QEvent::ApplicationFontChange)
            Refresh();
        // The event goes on to its receiver.
        return false;
    }
};

}  // namespace

namespace pixvane::ui::detail {

// Cheap to call again: it returns once the watch is installed. Before a GUI application exists it
// does nothing, and a later call gets another chance.
void FollowDesktop() {
    Table& t = TheTable();
    if (t.following || !HaveGui())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // The constructor sets following before Refresh runs, so window handlers that ask for colours
    // meanwhile do not install a second watch.
    app->installEventFilter(new DesktopWatch(app));
    Refresh();
}

}  // namespace pixvane::ui::detail

// An index outside the table gives 0, which is also black.
COLORREF GetSysColor(int index) {
    pixvane::ui::detail::FollowDesktop();
    return index >= 0 && index < COLOR_COUNT ? TheTable().Colour(index) : 0;
}

// The brush is shared by the callers that ask for the same index and stays in the table, so it is
// not theirs to delete.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= COLOR_COUNT)
        return nullptr;
    pixvane::ui::detail::FollowDesktop();
    Table& t = TheTable();
    if (!t.brushes[index])
        t.brushes[index] = static_cast<HBRUSH>(
            GdiObject::RegisterStock(new BrushObject(BS_SOLID, t.Colour(index))));
    return t.brushes[index];
}

BOOL SetSysColors(int count, const int* indexes, const COLORREF* colours) {
    pixvane::ui::detail::FollowDesktop();
    Table& t = TheTable();
    // Indexes outside the table are skipped and the rest still take effect. The mask keeps the 24
    // colour bits: 0x02123456 is stored as 0x123456.
    for (int i = 0; i < count; ++i)
        if (indexes[i] >= 0 && indexes[i] < COLOR_COUNT)
            t.set[indexes[i]] = colours[i] & 0xFFFFFF;
    ColoursChanged();
    return TRUE;
}

void ResetSysColors() {
    Table& t = TheTable();
    t.set = {};
    ColoursChanged();
}

void UseClassicSysColors(BOOL classic) {
    // Set before FollowDesktop, so that a first Refresh there already takes the chosen scheme. The
    // Refresh below covers a watch that was installed earlier and finds nothing to change
    // otherwise.
    TheTable().classic = classic;
    pixvane::ui::detail::FollowDesktop();
    Refresh();
}

// Fixed values apart from the screen size and the drag distance, which come from the running
// system; an unknown index gives 0.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN:
            return ScreenMetric(index);
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CXHTHUMB:
            return 16;
        case SM_CXBORDER:
        case SM_CYBORDER:
            return 1;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        // The classic desktop's at 96 dots per inch.
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CYMENU:
            return 19;
        case SM_CXICON:
        case SM_CYICON:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CXDRAG:
        case SM_CYDRAG:
            return QApplication::startDragDistance();
        default:
            return 0;
    }
}

BOOL SystemParametersInfo(UINT action, UINT param, void* data, UINT) {
    if (action == SPI_GETWORKAREA && data) {
        *static_cast<RECT*>(data) = ScreenWorkArea();
        return TRUE;
    }
    // The size must be right both in param and in the record's cbSize, or the record is left
    // untouched.
    if (action != SPI_GETNONCLIENTMETRICS || !data || param != sizeof(NONCLIENTMETRICS))
        return FALSE;
    auto* m = static_cast<NONCLIENTMETRICS*>(data);
    if (m->cbSize != sizeof(NONCLIENTMETRICS))
        return FALSE;
    pixvane::ui::detail::FollowDesktop();
    *m = NONCLIENTMETRICS{};
    // Clearing the record wiped the caller's cbSize, so it is put back.
    m->cbSize = sizeof(NONCLIENTMETRICS);
    m->iBorderWidth = 1;
    m->iScrollWidth = m->iScrollHeight = GetSystemMetrics(SM_CXVSCROLL);
    m->iCaptionWidth = m->iCaptionHeight = 18;
    m->iSmCaptionWidth = m->iSmCaptionHeight = 15;
    m->iMenuWidth = m->iMenuHeight = 18;
    // Asks the same question as Refresh, so these fonts and the colours come from the same scheme.
    if (TheTable().classic || !HaveGui()) {
        m->lfCaptionFont = m->lfSmCaptionFont = ClassicFont(FW_BOLD);
        m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = ClassicFont();
        return TRUE;
    }
    const QFont general = QGuiApplication::font();
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    title.setBold(true);
    m->lfCaptionFont = m->lfSmCaptionFont = LogFontOf(title);
    // Fonts per widget class belong to QApplication; with a QGuiApplication alone the menus take
    // the general font.
    m->lfMenuFont = LogFontOf(qobject_cast<QApplication*>(QCoreApplication::instance())
                                  ? QApplication::font("QMenu")
                                  : general);
    m->lfStatusFont = m->lfMessageFont = LogFontOf(general);
    return TRUE;
}
