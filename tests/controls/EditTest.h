#pragma once

// What the edit suites share: an owner that records the edit's owner
// messages, an edit made, shown and focused in it, and typing through Qt's
// keys with the posted re-sent keys delivered after each one.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "controls/CtrlEdit.h"

class EditOwner : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> notes;  // WM_USER+71
    // A window of its own, or a child of parent.
    explicit EditOwner(CWnd* parent = nullptr) {
        Create("owner", (parent ? WS_CHILD : 0) | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 300, 100},
               parent, 0);
    }
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CTRLEDIT_NOTIFY)
            notes.emplace_back(wParam, lParam);
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    // The codes (wParam) of the owner messages, each from the edit.
    std::vector<WPARAM> Codes() const;
};

constexpr UINT kEditId = 42;

inline std::vector<WPARAM> EditOwner::Codes() const {
    std::vector<WPARAM> codes;
    for (const auto& [code, id] : notes) {
        EXPECT_EQ(id, LPARAM(kEditId));
        codes.push_back(code);
    }
    return codes;
}

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// Creates the edit in the owner with the focus on it.
inline void Place(CCtrlEdit& edit, EditOwner& owner) {
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, RECT{10, 10, 200, 30}, &owner, kEditId));
    QApplication::setActiveWindow(owner.GetWidget());
    edit.SetFocus();
    QApplication::processEvents();
    owner.notes.clear();
}

inline void Deliver() {
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// Types each character of keys; '\b' is Backspace, '\x7f' Delete, '\r'
// Enter, and the arrows are kLeft, kRight, kUp and kDown. kPaste ('\x16') is
// Ctrl+V, kUndo ('\x1a') Ctrl+Z, and kLeave ('\t') gives the focus to the
// edit's parent.
constexpr char kLeft = '\x01', kRight = '\x02', kUp = '\x03', kDown = '\x04';
constexpr char kPaste = '\x16', kUndo = '\x1a', kLeave = '\t';
inline void Type(CCtrlEdit& edit, const std::string& keys) {
    QLineEdit* line = edit.GetLineEdit();
    for (char c : keys) {
        switch (c) {
            case kPaste:
                QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
                break;
            case kUndo:
                QTest::keyClick(line, Qt::Key_Z, Qt::ControlModifier);
                break;
            case kLeave:
                edit.GetParent()->SetFocus();
                break;
            case '\b':
                QTest::keyClick(line, Qt::Key_Backspace);
                break;
            case '\r':
                QTest::keyClick(line, Qt::Key_Return);
                break;
            case '\x7f':
                QTest::keyClick(line, Qt::Key_Delete);
                break;
            case kLeft:
                QTest::keyClick(line, Qt::Key_Left);
                break;
            case kRight:
                QTest::keyClick(line, Qt::Key_Right);
                break;
            case kUp:
                QTest::keyClick(line, Qt::Key_Up);
                break;
            case kDown:
                QTest::keyClick(line, Qt::Key_Down);
                break;
            default:
                QTest::keyClick(line, c);
                break;
        }
        Deliver();
    }
}

inline int Caret(const CCtrlEdit& edit) {
    int start, end;
    edit.GetSel(start, end);
    return end;
}

inline std::string Sel(const CCtrlEdit& edit) {
    int start, end;
    edit.GetSel(start, end);
    return std::to_string(start) + "-" + std::to_string(end);
}

// Sets text and caret the way a user would find them.
inline void Start(CCtrlEdit& edit, const char* text, int caret) {
    edit.SetWindowText(text);
    edit.SetSel(caret, caret);
}

// What a table row's kPaste pastes; null leaves the clipboard alone.
inline void Clip(const QString& text) {
    if (!text.isNull())
        QApplication::clipboard()->setText(text);
}
inline void Clip(const char* text) {
    if (text)
        Clip(QString::fromUtf8(text));
}
