/*
 * Presents the program's windows to screen readers through Qt's accessibility, using MSAA-style
 * roles, states and events. Once StartAccessibility has installed Factory, Qt gets a WndAccessible
 * for a widget that belongs to a CWnd, and that object answers by asking the window's
 * GetAccessible calls at the bottom. Items without a widget get an ElementAccessible, numbered
 * from 1 and owned by their window's interface. NotifyWinEvent carries changes the other way:
 * first to the hooks the program has set, then to Qt. The hook list is shared and guarded by its
 * own lock.
 */
#include "platform/ui/Accessible.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Wnd.h"
#include "platform/win/Sync.h"

namespace {

// Qt's roles carry MSAA's numbers.
QAccessible::Role QtRole(long role) {
    // Zero, negative numbers and values from 0x40 up fall back to Client.
    return role > 0 && role < 0x40 ? QAccessible::Role(role) : QAccessible::Client;
}

// Overwrites the flags named here and leaves the others as the caller had them, so WndAccessible
// can lay the window's answer over Qt's own state.
void ApplyStates(DWORD s, long role, QAccessible::State& q) {
    q.disabled = (s & STATE_SYSTEM_UNAVAILABLE) != 0;
    q.selected = (s & STATE_SYSTEM_SELECTED) != 0;
    q.focused = (s & STATE_SYSTEM_FOCUSED) != 0;
    q.pressed = (s & STATE_SYSTEM_PRESSED) != 0;
    // An unchecked box has no state bit to show that it can be checked, so the role has to tell;
    // other roles count as checkable only while checked or mixed.
    q.checkable = role == ROLE_SYSTEM_CHECKBUTTON || role == ROLE_SYSTEM_RADIOBUTTON ||
                  (s & (STATE_SYSTEM_CHECKED | STATE_SYSTEM_MIXED));
    // A mixed box is reported as checked too, with checkStateMixed telling the two apart.
    q.checked = (s & (STATE_SYSTEM_CHECKED | STATE_SYSTEM_MIXED)) != 0;
    q.checkStateMixed = (s & STATE_SYSTEM_MIXED) != 0;
    q.readOnly = (s & STATE_SYSTEM_READONLY) != 0;
    q.hotTracked = (s & STATE_SYSTEM_HOTTRACKED) != 0;
    q.defaultButton = (s & STATE_SYSTEM_DEFAULT) != 0;
    // Either bit shows that the window can open and close; with neither set, it is reported as not
    // expandable.
    q.expandable = (s & (STATE_SYSTEM_EXPANDED | STATE_SYSTEM_COLLAPSED)) != 0;
    q.expanded = (s & STATE_SYSTEM_EXPANDED) != 0;
    q.collapsed = (s & STATE_SYSTEM_COLLAPSED) != 0;
    q.invisible = (s & STATE_SYSTEM_INVISIBLE) != 0;
    q.focusable = (s & STATE_SYSTEM_FOCUSABLE) != 0;
    q.selectable = (s & STATE_SYSTEM_SELECTABLE) != 0;
    q.linked = (s & STATE_SYSTEM_LINKED) != 0;
    q.passwordEdit = (s & STATE_SYSTEM_PROTECTED) != 0;
    q.hasPopup = (s & STATE_SYSTEM_HASPOPUP) != 0;
}

// Named by the label before them.
bool TakesLabel(long role) {
    return role == ROLE_SYSTEM_TEXT || role == ROLE_SYSTEM_COMBOBOX || role == ROLE_SYSTEM_LIST ||
           role == ROLE_SYSTEM_OUTLINE || role == ROLE_SYSTEM_SLIDER ||
           role == ROLE_SYSTEM_PROGRESSBAR;
}

// The static text created just before the window among its siblings (hidden
// ones passed over), when the window takes a label.
CWnd* LabelOf(CWnd* wnd) {
    CWnd* parent = wnd->GetParent();
    if (!parent || !TakesLabel(wnd->GetAccessibleRole(CHILDID_SELF)))
        return nullptr;
    const auto& siblings = parent->GetChildren();
    auto at = std::find(siblings.begin(), siblings.end(), wnd);
    while (at != siblings.begin()) {
        CWnd* before = *--at;
        if (!before->IsWindowVisible())
            continue;
        // The nearest shown sibling decides alone. In the order text, hidden button, edit, the
        // text labels the edit; if the button is shown, the edit has no label.
        return before->GetAccessibleRole(CHILDID_SELF) == ROLE_SYSTEM_STATICTEXT ? before : nullptr;
    }
    return nullptr;
}

// The window a static text labels: the next shown sibling, when it takes it.
CWnd* LabelledBy(CWnd* label) {
    CWnd* parent = label->GetParent();
    if (!parent || label->GetAccessibleRole(CHILDID_SELF) != ROLE_SYSTEM_STATICTEXT)
        return nullptr;
    const auto& siblings = parent->GetChildren();
    auto at = std::find(siblings.begin(), siblings.end(), label);
    // Only the next shown sibling is tried, and LabelOf has to point back to this text, so the two
    // directions of the relation agree.
    for (++at; at != siblings.end(); ++at)
        if ((*at)->IsWindowVisible())
            return LabelOf(*at) == label ? *at : nullptr;
    return nullptr;
}

// "Alt+X" for a caption with the mnemonic X.
QString MnemonicKey(const std::string& text) {
    // Stops one short of the end, so a lone '&' in last place is no mnemonic. "Save && E&xit"
    // gives "Alt+X": the doubled '&' is stepped over as a literal one.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            // The whole UTF-8 character after the '&'.
            std::size_t n = 1;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. For a letter stored as C3 89,
            // the second byte matches and n grows to 2, so the character is not cut in half.
            while (i + 1 + n < text.size() &&
                   (static_cast<unsigned char>(text[i + 1 + n]) & 0xC0) == 0x80)
                ++n;
            return QStringLiteral("Alt+") + QString::fromStdString(text.substr(i + 1, n)).toUpper();
        }
    return QString();
}

QAccessibleInterface* InterfaceOf(CWnd* wnd) {
    return wnd && wnd->GetWidget() ? QAccessible::queryAccessibleInterface(wnd->GetWidget())
                                   : nullptr;
}

// A widget that a window hosts (a line edit, a combo box) takes the
// window's name, so the widget that holds the focus is named as the window.
void LendName(QWidget* hosted) {
    // Climbs to the nearest ancestor that belongs to a CWnd, as a hosted widget may sit several
    // levels down, like the line edit inside a combo box.
    QWidget* host = hosted->parentWidget();
    while (host && !CWnd::FromWidget(host))
        host = host->parentWidget();
    CWnd* wnd = host ? CWnd::FromWidget(host) : nullptr;
    if (!wnd)
        return;
    const QString name = QString::fromStdString(wnd->GetAccessibleName(CHILDID_SELF));
    // With no name to lend, a name the widget already has is left alone.
    if (name.isEmpty())
        return;
    // The widgets between the hosted one and the window are named as well. Comparing first keeps
    // repeated calls from setting the same name again.
    for (QWidget* w = hosted; w && w != host; w = w->parentWidget())
        if (w->accessibleName() != name)
            w->setAccessibleName(name);
}

class ElementAccessible;

// Children are numbered in two runs, widgets first and then self-drawn elements; childCount, child
// and indexOfChild must keep to that order. The CWnd is looked up afresh for each question and may
// be null, so the answers here have a fallback for that.
class WndAccessible : public QAccessibleWidget {
public:
    explicit WndAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
    ~WndAccessible() override {
        // Elements have no QObject whose end would make Qt drop them, so they are removed by id
        // here; that also deletes them.
        for (QAccessible::Id id : m_elementIds)
            QAccessible::deleteAccessibleInterface(id);
    }

    CWnd* Wnd() const { return CWnd::FromWidget(object()); }

    bool isValid() const override { return QAccessibleWidget::isValid() && Wnd(); }

    QAccessible::Role role() const override {
        CWnd* wnd = Wnd();
        return wnd ? QtRole(wnd->GetAccessibleRole(CHILDID_SELF)) : QAccessible::Client;
    }

    QString text(QAccessible::Text t) const override {
        CWnd* wnd = Wnd();
        if (!wnd)
            return QString();
        switch (t) {
            case QAccessible::Name:
                return QString::fromStdString(wnd->GetAccessibleName(CHILDID_SELF));
            case QAccessible::Accelerator: {
                // The mnemonic that reaches a labelled window stands in its label's caption. The
                // raw window text is read because GetAccessibleName strips the '&'.
                CWnd* label = LabelOf(wnd);
                return MnemonicKey((label ? label : wnd)->GetWindowText());
            }
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        // Qt's state comes first, so what the window says wins where both speak.
        QAccessible::State q = QAccessibleWidget::state();
        if (CWnd* wnd = Wnd())
            ApplyStates(wnd->GetAccessibleState(CHILDID_SELF), wnd->GetAccessibleRole(CHILDID_SELF),
                        q);
        return q;
    }

    int childCount() const override { return int(Children().size()) + Elements(); }

    QAccessibleInterface* child(int index) const override {
        const std::vector<QWidget*> children = Children();
        if (index < 0)
            return nullptr;
        if (std::size_t(index) < children.size()) {
            QWidget* w = children[std::size_t(index)];
            // A hosted widget answers with Qt's own interface, which knows nothing of the window,
            // so it is given the name before it is handed out.
            if (!CWnd::FromWidget(w))
                LendName(w);
            return QAccessible::queryAccessibleInterface(w);
        }
        // Elements count from 1 after the widgets: with 2 widgets, index 2 is element 1 and index
        // 3 is element 2.
        const int element = index - int(children.size()) + 1;
        return element <= Elements() ? Element(element) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        const std::vector<QWidget*> children = Children();
        // An element's object() is null and the list holds no null widget, so an element cannot
        // match here by mistake.
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i] == child->object())
                return int(i);
        // Looking through the elements made so far is enough, since an interface has to come from
        // Element before it can be asked about.
        for (std::size_t i = 0; i < m_elements.size(); ++i)
            if (m_elements[i] == child)
                return int(children.size() + i);
        return -1;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        CWnd* wnd = Wnd();
        if (!wnd)
            return found;
        // The argument is a set of flags, so one call may ask for both directions. A missing label
        // or an absent interface adds nothing.
        if (match & QAccessible::Label)
            if (QAccessibleInterface* label = InterfaceOf(LabelOf(wnd)))
                found.append({label, QAccessible::Label});
        if (match & QAccessible::Labelled)
            if (QAccessibleInterface* labelled = InterfaceOf(LabelledBy(wnd)))
                found.append({labelled, QAccessible::Labelled});
        return found;
    }

    // The element's interface, made on first use and kept while the window
    // is; null for an element beyond the window's count.
    QAccessibleInterface* Element(long element) const;

private:
    int Elements() const {
        CWnd* wnd = Wnd();
        // A negative count is taken as zero, so the index sums in child and childCount hold.
        return wnd ? int(std::max(0L, wnd->GetAccessibleElementCount())) : 0;
    }

    // Hosted Qt widgets first, then the child windows in creation order;
    // windows of their own (pop-ups) are the desktop's children.
    std::vector<QWidget*> Children() const {
        std::vector<QWidget*> out;
        CWnd* wnd = Wnd();
        QWidget* self = widget();
        if (!wnd || !self)
            return out;
        for (QObject* o : self->children())
            if (o->isWidgetType()) {
                auto* w = static_cast<QWidget*>(o);
                // Widgets with a CWnd are left to the loop below, which keeps them from being
                // listed twice.
                if (!w->isWindow() && !CWnd::FromWidget(w))
                    out.push_back(w);
            }
        for (CWnd* c : wnd->GetChildren()) {
            QWidget* w = c->GetWidget();
            if (w && w->parentWidget() == self && !w->isWindow())
                out.push_back(w);
        }
        return out;
    }

    // Both vectors grow together in Element: element n sits at index n - 1 in each.
    mutable std::vector<QAccessibleInterface*> m_elements;
    mutable std::vector<QAccessible::Id> m_elementIds;
};

// An item a window draws itself: it has no widget of its own, and answers
// through the window's element calls.
class ElementAccessible : public QAccessibleInterface {
public:
    ElementAccessible(QWidget* host, long element) : m_host(host), m_element(element) {}

    // The QPointer turns null when the widget is destroyed, so an interface still held by a reader
    // finds no window instead of a dangling one.
    CWnd* Wnd() const { return m_host ? CWnd::FromWidget(m_host.data()) : nullptr; }

    bool isValid() const override {
        CWnd* wnd = Wnd();
        // The count can fall after the interface was made. Element 5 is invalid while the window
        // reports 4, and valid again once it reports 5.
        return wnd && m_element <= wnd->GetAccessibleElementCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_host ? m_host->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_host ? QAccessible::queryAccessibleInterface(m_host.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        CWnd* wnd = Wnd();
        if (!wnd || t != QAccessible::Name)
            return QString();
        return QString::fromStdString(wnd->GetAccessibleName(m_element));
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        CWnd* wnd = Wnd();
        if (!wnd || !isValid())
            return QRect();
        // The rectangle is relative to the host widget and its right and bottom edges lie outside
        // it: left 10 and right 50 give a width of 40. Only the corner needs mapping to the
        // screen.
        const RECT r = wnd->GetAccessibleElementRect(m_element);
        const QPoint origin = m_host->mapToGlobal(QPoint(r.left, r.top));
        return QRect(origin, QSize(r.right - r.left, r.bottom - r.top));
    }
    QAccessible::Role role() const override {
        CWnd* wnd = Wnd();
        return wnd ? QtRole(wnd->GetAccessibleRole(m_element)) : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State q;
        if (CWnd* wnd = Wnd())
            ApplyStates(wnd->GetAccessibleState(m_element), wnd->GetAccessibleRole(m_element), q);
        return q;
    }

private:
    QPointer<QWidget> m_host;
    long m_element;
};

QAccessibleInterface* WndAccessible::Element(long element) const {
    if (element < 1 || element > Elements())
        return nullptr;
    // Makes the missing elements in order up to the one asked for, so asking for element 3 first
    // also makes 1 and 2 and keeps number and index in step. Registering each gives the id that
    // the destructor needs.
    while (long(m_elements.size()) < element) {
        auto* made = new ElementAccessible(widget(), long(m_elements.size()) + 1);
        m_elements.push_back(made);
        m_elementIds.push_back(QAccessible::registerAccessibleInterface(made));
    }
    return m_elements[std::size_t(element - 1)];
}

QAccessibleInterface* Factory(const QString&, QObject* object) {
    // Null leaves the object to Qt's other factories, which serve the hosted Qt widgets.
    if (!object || !object->isWidgetType() || !CWnd::FromWidget(object))
        return nullptr;
    return new WndAccessible(static_cast<QWidget*>(object));
}

// Lends names as hosted widgets take the focus, before a screen reader asks.
class NameLender : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
            !CWnd::FromWidget(watched))
            LendName(static_cast<QWidget*>(watched));
        // The event is only watched; returning false lets it go on to the widget.
        return false;
    }
};

}  // namespace

// Drops each single '&' and turns a doubled one into one: "Save && E&xit" becomes "Save & Exit". A
// lone '&' at the end is dropped too.
std::string StripMnemonic(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&')
            out += text[i];
        else if (i + 1 < text.size() && text[i + 1] == '&')
            out += text[++i];
    }
    return out;
}

namespace {

// One listener; both first and last belong to the range of events it hears.
struct WinEventHook {
    HWINEVENTHOOK id;
    DWORD first, last;
    WINEVENTPROC proc;
};

// A static inside a function is built on first use, so a hook set during static initialisation
// still finds a ready lock.
std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}

std::vector<WinEventHook>& Hooks() {
    static std::vector<WinEventHook> hooks;
    return hooks;
}

// Calls the program's own listeners; a listener may unhook itself or
// another while it is called.
void CallHooks(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
    // Listeners are called from a copy with the lock released, because one that sets or removes a
    // hook takes the same non-recursive lock. A hook added meanwhile first hears the next event.
    std::vector<WinEventHook> now;
    {
        std::lock_guard guard(HookLock());
        now = Hooks();
    }
    const DWORD thread = GetCurrentThreadId(), time = GetTickCount();
    for (const WinEventHook& hook : now) {
        if (event < hook.first || event > hook.last)
            continue;
        {
            // Looks in the live list again, so a hook removed by an earlier listener in this round
            // is not called from the stale copy.
            std::lock_guard guard(HookLock());
            if (std::ranges::none_of(Hooks(), [&](auto& h) { return h.id == hook.id; }))
                continue;
        }
        hook.proc(hook.id, event, hwnd, idObject, idChild, thread, time);
    }
}

}  // namespace

HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, void*, WINEVENTPROC proc, DWORD,
                              DWORD, DWORD) {
    if (!proc || eventMin > eventMax)
        return nullptr;
    static std::uintptr_t next = 0;
    // Taken before the counter is raised, so two threads cannot get the same id. Ids start at 1,
    // which leaves null to mean failure.
    std::lock_guard guard(HookLock());
    auto* id = reinterpret_cast<HWINEVENTHOOK>(++next);
    Hooks().push_back({id, eventMin, eventMax, proc});
    return id;
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook) {
    std::lock_guard guard(HookLock());
    // An id that is unknown or already removed erases nothing and gives FALSE.
    return std::erase_if(Hooks(), [&](auto& h) { return h.id == hook; }) ? TRUE : FALSE;
}

void NotifyWinEvent(DWORD event, HWND hwnd, LONG idObject, LONG idChild) {
    // The program's hooks hear the event even when the window has no widget or no screen reader is
    // active; the checks below concern Qt alone.
    CallHooks(event, hwnd, idObject, idChild);
    CWnd* wnd = CWnd::FromHandle(hwnd);
    if (!wnd || !wnd->GetWidget() || !QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(wnd->GetWidget());
    if (idChild != CHILDID_SELF)
        if (auto* ours = dynamic_cast<WndAccessible*>(iface))
            iface = ours->Element(idChild);
    if (!iface)
        return;
    switch (event) {
        case EVENT_OBJECT_STATECHANGE: {
            // These flags say which states may have changed, not their new values; a reader gets
            // those from state().
            QAccessible::State changed;
            changed.checked = changed.checkStateMixed = changed.pressed = true;
            changed.disabled = changed.selected = changed.expanded = changed.collapsed = true;
            QAccessibleStateChangeEvent e(iface, changed);
            QAccessible::updateAccessibility(&e);
            break;
        }
        case EVENT_OBJECT_NAMECHANGE: {
            QAccessibleEvent e(iface, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&e);
            break;
        }
        case EVENT_OBJECT_FOCUS: {
            QAccessibleEvent e(iface, QAccessible::Focus);
            QAccessible::updateAccessibility(&e);
            break;
        }
        case EVENT_OBJECT_SELECTION: {
            QAccessibleEvent e(iface, QAccessible::Selection);
            QAccessible::updateAccessibility(&e);
            break;
        }
        default:
            break;
    }
}

namespace pixvane::ui::detail {

void StartAccessibility() {
    static bool started = false;
    // Without a QApplication nothing is marked as started, so a later call can still do the work.
    // Once done, further calls would only install the factory and the filter twice.
    if (started || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    started = true;
    QAccessible::installFactory(Factory);
    // A filter on the application object sees the events of its widgets, so hosted widgets need no
    // filter of their own.
    QCoreApplication::instance()->installEventFilter(new NameLender);
}

}  // namespace pixvane::ui::detail

long CWnd::GetAccessibleRole(long element) {
    if (element != CHILDID_SELF)
        return ROLE_SYSTEM_CLIENT;
    if (dynamic_cast<CEdit*>(this))
        return ROLE_SYSTEM_TEXT;
    if (dynamic_cast<CComboBox*>(this))
        return ROLE_SYSTEM_COMBOBOX;
    if (dynamic_cast<CButton*>(this)) {
        // The button type is a number in the low style bits, not a set of flags, so it is masked
        // out and compared whole.
        switch (GetStyle() & BS_TYPEMASK) {
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE:
                return ROLE_SYSTEM_CHECKBUTTON;
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
                return ROLE_SYSTEM_RADIOBUTTON;
            default:
                return ROLE_SYSTEM_PUSHBUTTON;
        }
    }
    // A dialog is one whatever its frame and whether or not it has an owner.
    if (dynamic_cast<CDialog*>(this))
        return ROLE_SYSTEM_DIALOG;
    if (!GetParent())
        return GetExStyle() & WS_EX_DLGMODALFRAME ? ROLE_SYSTEM_DIALOG : ROLE_SYSTEM_WINDOW;
    return ROLE_SYSTEM_CLIENT;
}

std::string CWnd::GetAccessibleName(long element) {
    if (element != CHILDID_SELF)
        return std::string();
    // For these roles the window text is not used as the name: in an edit it is the content. The
    // label has the static text role, which takes no label itself, so the call on it ends with its
    // own caption.
    if (TakesLabel(GetAccessibleRole(CHILDID_SELF))) {
        CWnd* label = LabelOf(this);
        return label ? label->GetAccessibleName(CHILDID_SELF) : std::string();
    }
    return StripMnemonic(GetWindowText());
}

DWORD CWnd::GetAccessibleState(long element) {
    if (element != CHILDID_SELF)
        return 0;
    DWORD state = 0;
    if (!IsWindowEnabled())
        state |= STATE_SYSTEM_UNAVAILABLE;
    if (!IsWindowVisible())
        state |= STATE_SYSTEM_INVISIBLE;
    if (GetStyle() & WS_TABSTOP)
        state |= STATE_SYSTEM_FOCUSABLE;
    if (GetFocus() == this)
        state |= STATE_SYSTEM_FOCUSED;
    if (auto* button = dynamic_cast<CButton*>(this)) {
        // Compared for equality after masking, since a test for single bits would also match other
        // button types that share them.
        if ((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            state |= STATE_SYSTEM_DEFAULT;
        if (button->IsHeld())
            state |= STATE_SYSTEM_PRESSED;
    } else if (auto* edit = dynamic_cast<CEdit*>(this)) {
        // The line edit may be absent, and then nothing is said about read-only.
        if (edit->GetLineEdit() && edit->GetLineEdit()->isReadOnly())
            state |= STATE_SYSTEM_READONLY;
    } else if (auto* combo = dynamic_cast<CComboBox*>(this)) {
        // One of the two bits is set either way, which is how ApplyStates knows that a combo box
        // can expand.
        state |= combo->GetDroppedState() ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
    }
    return state;
}

// With a count of zero, Element gives null for every number, so a window that keeps this answer
// has no ElementAccessible and its empty rectangle below is not used by one.
long CWnd::GetAccessibleElementCount() {
    return 0;
}

RECT CWnd::GetAccessibleElementRect(long) {
    return RECT{0, 0, 0, 0};
}
