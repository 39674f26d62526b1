#pragma once

// Free text with a maximum length and a set of forbidden characters: a
// typed forbidden character beeps, one that arrives by paste or from code
// is dropped.

#include "controls/CtrlEdit.h"

class CCtrlEdit::AlphanumericBehavior : public CCtrlEdit::Behavior {
public:
    AlphanumericBehavior(CCtrlEdit* edit, int maxLength = 0, const QString& forbidden = QString());

    // 0: no limit.
    void SetMaxLength(int maxLength);
    int GetMaxLength() const { return m_maxLength; }
    void SetForbiddenChars(const QString& forbidden);
    const QString& GetForbiddenChars() const { return m_forbidden; }

    QString ComposeValidText() override;
    void HandleChar(UINT ch, UINT repeat, UINT flags) override;

protected:
    // Whether ch is one of the forbidden characters (any of them may be of
    // two units).
    bool IsForbidden(char32_t ch) const {
        return !m_forbidden.isEmpty() && m_forbidden.toUcs4().contains(ch);
    }

    int m_maxLength;
    QString m_forbidden;
};

class CCtrlEditAlphanumeric : public CCtrlEdit, public CCtrlEdit::AlphanumericBehavior {
public:
    explicit CCtrlEditAlphanumeric(int maxLength = 0, const QString& forbidden = QString());
    QString ComposeValidText() override {
        return CCtrlEdit::AlphanumericBehavior::ComposeValidText();
    }
    void ApplyValidText() override { CCtrlEdit::ApplyValidText(); }
    BOOL IsCharAllowed(UINT ch) override { return CCtrlEdit::IsCharAllowed(ch); }
};
