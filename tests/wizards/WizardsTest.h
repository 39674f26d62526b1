#pragma once

// What the wizard suites share: frames and texts from the resource
// library, a step run on the interface thread once a condition holds, and
// message boxes answered by a test's rule.

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlMsgBox.h"
#include "resources/ResourceLibrary.h"
#include "tests/dialogs/DialogsTest.h"

inline std::string ResText(UINT id) {
    std::string text;
    pixvane::res::LoadText(id, text);
    return text;
}

// Polls cond every few milliseconds on the interface thread (inside any
// modal loop) and runs act once it holds; after about ten seconds runs
// giveUp instead, when given.
inline void When(std::function<bool()> cond, std::function<void()> act,
                 std::function<void()> giveUp = nullptr, int triesLeft = 2000) {
    QTimer::singleShot(5, [cond, act, giveUp, triesLeft] {
        if (cond())
            act();
        else if (triesLeft > 0)
            When(cond, act, giveUp, triesLeft - 1);
        else if (giveUp)
            giveUp();
    });
}

// A message box as the test saw it.
struct SeenBox {
    std::string text, caption;
    UINT type = 0;
};

// Answers every box with the rule's answer (0: the rule ends the box later
// itself) and keeps what it showed; the seam goes with the object.
class BoxAnswers {
public:
    using Rule = std::function<int(CCtrlMsgBox& box)>;
    explicit BoxAnswers(Rule rule) : m_rule(std::move(rule)) {
        CCtrlMsgBox::SetTestSeam([this](CCtrlMsgBox& box) {
            m_seen.push_back({box.GetText(), box.GetWindowText(), box.GetType()});
            return m_rule(box);
        });
    }
    ~BoxAnswers() { CCtrlMsgBox::SetTestSeam(nullptr); }
    const std::vector<SeenBox>& Seen() const { return m_seen; }

private:
    Rule m_rule;
    std::vector<SeenBox> m_seen;
};
