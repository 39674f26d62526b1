#pragma once

// CDlgEffCustom: an effect's parameters, one row per record of the effect
// (a caption, radio buttons for a choice, a list of integers for a range),
// built at run time from the records. OK writes the chosen values back into
// the same records; Defaults and Random change the records at once, so a
// caller keeps the records only after IDOK.
//
// CDlgRndCustom: every transition with a tick for those that may be drawn
// when the program picks one at random, and a preview of the selected one.
// OK replaces the effect configuration's exclusion set.

#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "dialogs/DlgSelectSet.h"
#include "platform/ui/Dialog.h"

class CCtrlLabel;
class CCtrlPreviewEffect;
class CEffect;
class CEffectMgr;
class CEffectSetting;

class CDlgEffCustom : public CDialog {
public:
    static constexpr UINT kDefaultsId = 5665, kRandomId = 5666, kNoteId = 5667;
    // Each opening numbers its rows afresh from here, so the ids stay clear
    // of the command range however often the dialog opens.
    static constexpr UINT kFirstRowId = 0x4219;
    // The most integers a range lists; a value beyond shows no selection.
    static constexpr int kMaxRangeItems = 10000;

    explicit CDlgEffCustom(CWnd* parent = nullptr);
    ~CDlgEffCustom() override;

    // The records are not owned; set before DoModal.
    void SetParameters(CEffectSetting* records, int count);
    void SetNote(const char* text);

    // One row per record, in record order: its label and its controls (the
    // radio buttons of a choice, the combo box of a range, none otherwise).
    struct Row {
        std::unique_ptr<CCtrlLabel> label;
        std::vector<std::unique_ptr<CWnd>> controls;
    };
    const std::vector<Row>& GetRows() const { return m_rows; }
    int GetSplit() const { return m_split; }
    CCtrlBtnMac& GetOkButton() { return m_ok; }
    CCtrlBtnMac& GetDefaultsButton() { return m_defaults; }
    CCtrlBtnMac& GetRandomButton() { return m_random; }
    CCtrlLabel& GetNoteLabel() { return *m_note; }
    // The rounded frame the background draws.
    RECT GetFrameRect() const;

    // The records' values into the controls, and back.
    void UpdateControls();
    void ReadControls();

protected:
    int OnCreate() override;
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnDefaults();
    void OnRandom();

private:
    UINT NextRowId() { return m_nextRowId++; }

    UINT m_nextRowId = kFirstRowId;
    CEffectSetting* m_records = nullptr;
    int m_count = 0;
    std::string m_note_text;
    std::vector<Row> m_rows;
    std::vector<int> m_labelWidths;
    int m_split = 0;
    CCtrlBtnMac m_ok, m_defaults, m_random;
    std::unique_ptr<CCtrlLabel> m_note;
};

class CDlgRndCustom : public CDlgSelectSet {
public:
    static constexpr UINT kPreviewId = 4099;

    // effectFolder null: the program's plug-ins folder, loaded anew for the
    // life of the dialog.
    explicit CDlgRndCustom(CWnd* parent = nullptr, const char* effectFolder = nullptr);
    ~CDlgRndCustom() override;

    CCtrlPreviewEffect& GetPreview() { return *m_preview; }
    CEffectMgr& GetEffectMgr() { return *m_effects; }
    // The line whose effect the preview shows, -1 for none.
    int GetShownIndex() const { return m_shown; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnSelChange();

private:
    // The select-all box leaves "all" once the selected line is not ticked.
    void MarkSelectAllMixed();

    // The manager outlives the preview, which shows its effects.
    std::unique_ptr<CEffectMgr> m_effects;
    std::unique_ptr<CCtrlPreviewEffect> m_preview;
    int m_shown = -1;
};
