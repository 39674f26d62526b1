#pragma once

// CCtrlTxtEdit: edits one styled caption text in place. A tool bar (font,
// size, style, alignment, colours, and optionally a menu of placeholders)
// over a multi-line edit; every change goes into the attached string at once,
// and the owner hears of a burst of changes once, 200 ms after the last.

#include <functional>
#include <map>
#include <string>

#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlChevBar.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlToolBar.h"
#include "platform/ui/MultiEdit.h"

class CStyledString;

class CCtrlTxtEdit : public CWnd {
public:
    // Option bits of Create.
    enum : int {
        kTextColour = 0x01,    // keep the text-colour button
        kVertical = 0x02,      // keep the vertical-alignment buttons
        kPlaceholders = 0x04,  // the placeholder menu button, with a menu id
        kEffectList = 0x08,    // the text-effect list
        kHiddenEdit = 0x10,    // the text edit starts hidden
    };
    enum : UINT {
        kEditId = 4096,
        kFontId = 4097,
        kSizeId = 4098,
        kEffectId = 4099,
        kBarId = 0xE800,
        kChevronBarId = 0xE804,
        kToolBarResource = 134,
        ID_BOLD = 32831,
        ID_ITALIC = 32838,
        ID_UNDERLINE = 32852,
        ID_OUTLINE = 32931,
        ID_ALIGN_LEFT = 32841,
        ID_ALIGN_CENTER = 32840,
        ID_ALIGN_RIGHT = 32843,
        ID_ALIGN_TOP = 32844,
        ID_ALIGN_MIDDLE = 32842,
        ID_ALIGN_BOTTOM = 32839,
        ID_TEXT_COLOUR = 32834,
        ID_OUTLINE_COLOUR = 32933,
        ID_PLACEHOLDERS = 32891,
        ID_SPACER = 32850,
    };
    static constexpr UINT_PTR kChangeTimer = 1;
    static constexpr UINT kChangeDelayMs = 200;

    // The change timer, replaceable in tests: start (re)arms it, kill stops it.
    struct TimerSeam {
        std::function<void(CCtrlTxtEdit&, UINT_PTR id, UINT ms)> start;
        std::function<void(CCtrlTxtEdit&, UINT_PTR id)> kill;
    };
    static void SetTimerSeam(TimerSeam seam);
    // The colour chooser, replaceable in tests: the colour picked, or the
    // given one when cancelled.
    using ColourSeam = std::function<COLORREF(COLORREF current)>;
    static void SetColourSeam(ColourSeam seam);

    CCtrlTxtEdit();
    ~CCtrlTxtEdit() override;

    // The placeholder menu resource; set before Create (0: none).
    void SetPlaceholderMenu(UINT menuId) { m_menuId = menuId; }
    BOOL Create(CWnd* parent, const RECT& rect, UINT id, int options, UINT changeMsg,
                DWORD style = WS_CHILD | WS_VISIBLE);

    // Not owned; null shows the defaults and ignores changes.
    void SetString(CStyledString* text);
    CStyledString* GetString() const { return m_string; }
    void SetEditFocus();
    // The controls show the attached string (or the defaults).
    void UpdateFromString();

    CMultiEdit& GetEdit() { return m_edit; }
    CCtrlComboBox& GetFontList() { return m_fonts; }
    CCtrlComboBox& GetSizeList() { return m_sizes; }
    CCtrlComboBox& GetEffectList() { return m_effects; }
    CCtrlToolBar& GetToolBar() { return m_toolBar; }
    CCtrlBtnMenu& GetPlaceholderButton() { return m_placeholder; }
    const std::map<UINT, std::string>& GetPlaceholders() const { return m_placeholders; }
    int GetOptions() const { return m_options; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    // The string changed: the owner hears of it once the burst is over.
    void Changed();
    void OnFlag(UINT id, int flag);
    void OnAlign(UINT id, int mask);
    void ShowChecks();
    void SelectSize(int size);
    void RemoveButton(UINT id);

    CCtrlToolBar m_toolBar;
    CCtrlChevBar m_chevronBar;
    CMultiEdit m_edit;
    CCtrlComboBox m_fonts;
    CCtrlComboBox m_sizes;
    CCtrlComboBox m_effects;
    CCtrlBtnMenu m_placeholder;
    std::map<UINT, std::string> m_placeholders;
    CStyledString* m_string = nullptr;
    int m_options = 0;
    UINT m_menuId = 0;
    UINT m_changeMsg = 0;
    bool m_updating = false;
};
