#pragma once

// Text that follows a mask: each mask position is a symbol, taking one
// character of its class (by default '#', a decimal digit), or a literal the
// edit types itself. Characters overwrite rather than insert, literals are
// filled in, and only the end of the text can be deleted.

#include <functional>
#include <vector>

#include "controls/CtrlEdit.h"

class CCtrlEdit::MaskedBehavior : public CCtrlEdit::Behavior {
public:
    class Symbol {
    public:
        using Test = std::function<int(int)>;
        using Conversion = std::function<int(int)>;
        Symbol() = default;
        Symbol(char symbol, Test validate, Conversion convert = {})
            : m_symbol(symbol), m_validate(std::move(validate)), m_convert(std::move(convert)) {}
        virtual ~Symbol() = default;
        virtual BOOL Validate(UINT ch) const { return !m_validate || m_validate(int(ch)) != 0; }
        virtual UINT Convert(UINT ch) const { return m_convert ? UINT(m_convert(int(ch))) : ch; }
        char GetSymbol() const { return m_symbol; }

    private:
        char m_symbol = 0;
        Test m_validate;
        Conversion m_convert;
    };
    using SymbolArray = std::vector<Symbol>;

    MaskedBehavior(CCtrlEdit* edit, const QString& mask = QString());

    void SetMask(const QString& mask);
    const QString& GetMask() const { return m_mask; }
    // Stores the mask without re-validating the text.
    void StoreMask(const QString& mask) { m_mask = mask; }
    // For the owner to change in place; used from the next key press or
    // re-validation on.
    SymbolArray& GetSymbolArray() { return m_symbols; }

    QString ComposeValidText() override;
    void HandleChar(UINT ch, UINT repeat, UINT flags) override;
    void HandleKeyDown(UINT key, UINT repeat, UINT flags) override;

protected:
    bool IsSymbol(QChar m) const;

    QString m_mask;
    SymbolArray m_symbols;
};

class CCtrlEditMasked : public CCtrlEdit, public CCtrlEdit::MaskedBehavior {
public:
    explicit CCtrlEditMasked(const QString& mask = QString());
    QString ComposeValidText() override { return CCtrlEdit::MaskedBehavior::ComposeValidText(); }
    void ApplyValidText() override { CCtrlEdit::ApplyValidText(); }
    BOOL IsCharAllowed(UINT ch) override { return CCtrlEdit::IsCharAllowed(ch); }
};

// Shared by the masked, date and time edits: Delete only at the end of the
// text (the selection reaches it, or the caret stands before the last
// character).
bool DeleteAllowedAtEnd(CEdit* edit);
