// Every edit kind against every way in: the keys a behaviour leaves to the
// edit, each way of pasting, input methods, dead keys, characters of two
// UTF-16 units and the context menu.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>

#include "controls/CtrlEditAlphanumeric.h"
#include "controls/CtrlEditMultiMasked.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlEditTime.h"
#include "platform/ui/Menu.h"
#include "tests/controls/EditTest.h"

namespace {

class DateEdit : public CCtrlEdit, public CCtrlEdit::DateBehavior {
public:
    DateEdit() : CCtrlEdit::Behavior(this), CCtrlEdit::DateBehavior(this) {
        SetActiveBehavior(static_cast<CCtrlEdit::DateBehavior*>(this));
    }
    QString ComposeValidText() override { return CCtrlEdit::DateBehavior::ComposeValidText(); }
    void ApplyValidText() override { CCtrlEdit::ApplyValidText(); }
    BOOL IsCharAllowed(UINT ch) override { return CCtrlEdit::IsCharAllowed(ch); }
};

struct KeyCounts {
    std::map<UINT, int> keys;  // key downs by virtual key
};

// An edit that counts the key downs reaching it. The date and time
// behaviours share their base, which the last class derived constructs.
template <class Edit>
class Watched : public Edit, public KeyCounts {
public:
    template <class... Args>
    explicit Watched(Args... args) requires(!std::is_base_of_v<CCtrlEdit::TimeBehavior, Edit> &&
                                            !std::is_base_of_v<CCtrlEdit::DateBehavior, Edit>)
        : Edit(args...) {}
    Watched() requires(std::is_base_of_v<CCtrlEdit::TimeBehavior, Edit> ||
                       std::is_base_of_v<CCtrlEdit::DateBehavior, Edit>)
        : CCtrlEdit::Behavior(this) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN)
            ++keys[UINT(wParam)];
        return Edit::WindowProc(msg, wParam, lParam);
    }
};

struct Made {
    std::unique_ptr<CCtrlEdit> edit;
    KeyCounts* counts;
};

template <class Edit, class... Args>
Made MakeEdit(Args... args) {
    auto* e = new Watched<Edit>(args...);
    return Made{std::unique_ptr<CCtrlEdit>(e), e};
}

Made MakeMultiMasked(const char* mask) {
    Made m = MakeEdit<CCtrlEditMultiMasked>();
    static_cast<CCtrlEditMultiMasked*>(m.edit.get())->SetMask(mask);
    return m;
}

// Each kind of edit with a text it holds; the date and time ones take theirs
// from code in the locale's form.
struct Kind {
    const char* name;
    std::function<Made()> make;
    const char* text;
};
const Kind kKinds[] = {
    {"plain", [] { return MakeEdit<CCtrlEdit>(); }, "abc"},
    {"alphanumeric", [] { return MakeEdit<CCtrlEditAlphanumeric>(8, QString("x")); }, "abc"},
    {"masked", [] { return MakeEdit<CCtrlEditMasked>(QString("##-##")); }, "12-34"},
    {"numeric", [] { return MakeEdit<CCtrlEditNumeric>(5, 2); }, "12"},
    {"date", [] { return MakeEdit<DateEdit>(); }, nullptr},
    {"time", [] { return MakeEdit<CCtrlEditTime>(); }, nullptr},
    {"multi-masked date and time", [] { return MakeMultiMasked("##/##/#### ##:##"); }, nullptr},
    {"multi-masked free text", [] { return MakeMultiMasked(""); }, "abc"},
};

// Places the edit with its text: given, or the valid form of none.
void Prepare(CCtrlEdit& edit, EditOwner& owner, const char* text) {
    Place(edit, owner);
    edit.SetWindowText(text ? text : "");
    if (!text)
        edit.ApplyValidText();
    edit.SetSel(1, 1);
    Deliver();
}

}  // namespace

// The keys no behaviour uses up go to the line edit after the edit's own
// handling: each reaches the edit once (they used to come back to it without
// end), and the text stays its valid form.
TEST(EditInput, EveryEditTakesTheRemainingKeysOnce) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        UINT vk;
    } keys[] = {
        {Qt::Key_Up, {}, VK_UP},
        {Qt::Key_Down, {}, VK_DOWN},
        {Qt::Key_PageUp, {}, VK_PRIOR},
        {Qt::Key_PageDown, {}, VK_NEXT},
        {Qt::Key_Home, {}, VK_HOME},
        {Qt::Key_End, {}, VK_END},
        {Qt::Key_Down, Qt::AltModifier, VK_DOWN},
    };
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        EditOwner owner;
        Made m = kind.make();
        Prepare(*m.edit, owner, kind.text);
        for (const auto& k : keys) {
            SCOPED_TRACE(k.vk);
            m.counts->keys.clear();
            QTest::keyClick(m.edit->GetLineEdit(), k.key, k.mods);
            Deliver();
            const int expected = k.mods & Qt::AltModifier ? 2 : 1;  // Alt, then the key
            int total = 0;
            for (const auto& [vk, n] : m.counts->keys)
                total += n;
            EXPECT_EQ(m.counts->keys[k.vk], 1);
            EXPECT_EQ(total, expected);
            EXPECT_EQ(m.edit->GetQText(), m.edit->ComposeValidText());
        }
    }
}

// Whatever way text comes in by, the edit's rules apply as to Ctrl+V, and
// an input method's text is typed as the keys would type it.
TEST(EditInput, EveryWayInIsTheEditsToRefuse) {
    using Route = std::function<void(CCtrlEdit&)>;
    const std::pair<const char*, Route> pastes[] = {
        {"Shift+Insert",
         [](CCtrlEdit& e) { QTest::keyClick(e.GetLineEdit(), Qt::Key_Insert, Qt::ShiftModifier); }},
        {"the context menu's Paste",
         [](CCtrlEdit& e) {
             CMenu::SetTestSeam([](const CMenu&, POINT) { return UINT(WM_PASTE); });
             e.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1));
             CMenu::SetTestSeam(nullptr);
         }},
        {"the middle button (at the caret's end of the text)",
         [](CCtrlEdit& e) {
             QLineEdit* line = e.GetLineEdit();
             const QPoint at(line->width() - 2, line->height() / 2);
             QTest::mousePress(line, Qt::MiddleButton, {}, at);
             QTest::mouseRelease(line, Qt::MiddleButton, {}, at);
         }},
        {"a drop (of what the clipboard holds)",
         [](CCtrlEdit& e) {
             QLineEdit* line = e.GetLineEdit();
             e.SetSel(e.GetWindowTextLength(), e.GetWindowTextLength());
             QMimeData data;
             data.setText(QApplication::clipboard()->text());
             const QPoint at(line->width() - 2, line->height() / 2);
             QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, {});
             QApplication::sendEvent(line, &enter);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::NoButton, {});
             QApplication::sendEvent(line, &drop);
         }},
    };
    const struct {
        const char* name;
        std::function<Made()> make;
        QString raw;          // what comes in
        const char* refused;  // what the rules make of it; null: the locale's
    } kinds[] = {
        {"alphanumeric", [] { return MakeEdit<CCtrlEditAlphanumeric>(8, QString("x")); }, "1x2",
         "12"},
        {"masked", [] { return MakeEdit<CCtrlEditMasked>(QString("##-##")); }, "1x2", "1"},
        {"numeric", [] { return MakeEdit<CCtrlEditInteger>(5); }, "1x2", "12"},
        {"date", [] { return MakeEdit<DateEdit>(); }, "99x99", nullptr},
        {"time", [] { return MakeEdit<CCtrlEditTime>(); }, "99x99", nullptr},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString& raw = kind.raw;
        auto result = [&](const Route& route) {
            EditOwner owner;
            Made m = kind.make();
            Place(*m.edit, owner);
            Clip(raw);
            route(*m.edit);
            Deliver();
            return m.edit->GetQText();
        };
        const QString byCtrlV = result(
            [](CCtrlEdit& e) { QTest::keyClick(e.GetLineEdit(), Qt::Key_V, Qt::ControlModifier); });
        EXPECT_NE(byCtrlV, raw);
        if (kind.refused) {
            EXPECT_EQ(byCtrlV, kind.refused);
        }
        for (const auto& [name, route] : pastes) {
            SCOPED_TRACE(name);
            EXPECT_EQ(result(route), byCtrlV);
        }
        const QString typed =
            result([&raw](CCtrlEdit& e) { Type(static_cast<CCtrlEdit&>(e), raw.toStdString()); });
        const QString composed = result([&raw](CCtrlEdit& e) {
            QInputMethodEvent commit;
            commit.setCommitString(raw);
            QApplication::sendEvent(e.GetLineEdit(), &commit);
        });
        EXPECT_NE(typed, raw);
        EXPECT_EQ(composed, typed);
    }
}

// A dead key types nothing itself; what it composes comes as one character.
// A character of two UTF-16 units comes whole, once: free text takes it
// where it fits, a fixed layout (one unit a place) refuses it.
TEST(EditInput, ComposedAndWideCharactersAreTypedWhole) {
    const QString smile = QString::fromUcs4(U"\U0001F600", 1);
    const struct {
        const char* name;
        std::function<Made()> make;
        const char* start;
        QString typed;
        QString text;
    } rows[] = {
        {"plain", [] { return MakeEdit<CCtrlEdit>(); }, "ab", smile, "ab" + smile},
        {"alphanumeric with room", [] { return MakeEdit<CCtrlEditAlphanumeric>(4); }, "ab", smile,
         "ab" + smile},
        {"alphanumeric one unit short", [] { return MakeEdit<CCtrlEditAlphanumeric>(3); }, "ab",
         smile, "ab"},
        {"alphanumeric forbidding it",
         [&smile] { return MakeEdit<CCtrlEditAlphanumeric>(0, smile); }, "ab", smile, "ab"},
        {"masked", [] { return MakeEdit<CCtrlEditMasked>(QString("####")); }, "12", smile, "12"},
        {"numeric", [] { return MakeEdit<CCtrlEditNumeric>(5, 2); }, "12", smile, "12"},
        {"time", [] { return MakeEdit<CCtrlEditTime>(); }, "", smile, ""},
        {"plain, an accent composed", [] { return MakeEdit<CCtrlEdit>(); }, "ab",
         QString::fromUtf8("é"), QString::fromUtf8("abé")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EditOwner owner;
        Made m = r.make();
        Place(*m.edit, owner);
        Start(*m.edit, r.start, int(std::strlen(r.start)));
        QLineEdit* line = m.edit->GetLineEdit();
        // The dead key, as the desktop sends it before the composed text.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent dead(type, Qt::Key_Dead_Acute, Qt::NoModifier);
            QApplication::sendEvent(line, &dead);
        }
        EXPECT_EQ(m.edit->GetQText(), r.start);
        QInputMethodEvent commit;
        commit.setCommitString(r.typed);
        QApplication::sendEvent(line, &commit);
        Deliver();
        EXPECT_EQ(m.edit->GetQText(), r.text);
        // And as one key with its text.
        Start(*m.edit, r.start, int(std::strlen(r.start)));
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, r.typed);
        QApplication::sendEvent(line, &key);
        Deliver();
        EXPECT_EQ(m.edit->GetQText(), r.text);
    }
}

// The desktop's commands, enabled by the state of the text, each sent as
// its message so the edit's rules apply.
TEST(EditInput, TheContextMenuOffersTheDesktopsCommands) {
    EditOwner owner;
    CCtrlEditMasked edit("##-##");
    Place(edit, owner);
    Start(edit, "12-34", 5);
    QApplication::clipboard()->clear();

    std::vector<std::pair<UINT, bool>> shown;  // id, enabled
    POINT shownAt{};
    UINT pick = 0;
    CMenu::SetTestSeam([&](const CMenu& menu, POINT at) {
        shown.clear();
        for (const CMenu::Item& item : menu.Items())
            if (!(item.flags & MF_SEPARATOR))
                shown.emplace_back(item.id, !(item.flags & MF_GRAYED));
        shownAt = at;
        return pick;
    });
    using Items = std::vector<std::pair<UINT, bool>>;

    // From the keyboard: under the caret.
    QTest::keyClick(edit.GetLineEdit(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(shown, (Items{{WM_UNDO, false},
                            {WM_CUT, false},
                            {WM_COPY, false},
                            {WM_PASTE, false},
                            {WM_CLEAR, false},
                            {EM_SETSEL, true}}));
    const QRect caret = edit.GetLineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(shownAt.x, edit.GetLineEdit()->mapToGlobal(caret.bottomLeft()).x());

    // With the mouse, at the pointer; Select All, then Cut.
    pick = EM_SETSEL;
    QTest::mouseClick(edit.GetLineEdit(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(shownAt.x, edit.GetLineEdit()->mapToGlobal(QPoint(5, 5)).x());
    EXPECT_EQ(Sel(edit), "0-5");
    pick = WM_CUT;
    QTest::mouseClick(edit.GetLineEdit(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(shown, (Items{{WM_UNDO, false},
                            {WM_CUT, true},
                            {WM_COPY, true},
                            {WM_PASTE, false},
                            {WM_CLEAR, true},
                            {EM_SETSEL, true}}));
    EXPECT_EQ(QApplication::clipboard()->text(), "12-34");
    EXPECT_EQ(edit.GetQText(), "");

    // Read-only: nothing that changes the text.
    edit.SetWindowText("12-34");
    edit.SetReadOnly(TRUE);
    edit.SetSel(0, 2);
    pick = 0;
    QTest::keyClick(edit.GetLineEdit(), Qt::Key_Menu);
    EXPECT_EQ(shown, (Items{{WM_UNDO, false},
                            {WM_CUT, false},
                            {WM_COPY, true},
                            {WM_PASTE, false},
                            {WM_CLEAR, false},
                            {EM_SETSEL, true}}));
    CMenu::SetTestSeam(nullptr);
}
