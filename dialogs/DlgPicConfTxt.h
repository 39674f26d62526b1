#pragma once

// The slide properties' Captions and Subtitle tabs. The captions tab lists a
// slide's captions with their timing and text effect, edits cells in place,
// and in its text mode edits the selected caption's styled text and
// position; the subtitle tab edits the slide's subtitle. Every change goes
// into the slide at once and into the slide preview, whose caption track
// holds one entry per caption in list order.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlList.h"
#include "dialogs/DlgPicConf.h"

class CCtrlLabel;
class CCtrlTxtEdit;
class CStyledString;
class CTextCaption;

class CDlgPicConfPage_Txt : public CDlgPicConfPage_subpg {
public:
    enum : UINT {
        kListId = 4096,
        kAddId = 4097,
        kDeleteId = 4098,
        kModeId = 4099,
        kMenuId = 4100,
        kEditorId = 4101,
        kXId = 4102,
        kYId = 4103,
        kXLabelId = 4104,
        kYLabelId = 4105,
    };
    enum : UINT {
        ID_RANDOM_EFFECTS = 32995,
        ID_FIT_PICTURE = 32996,
        ID_FIT_SLIDE = 32997,
        ID_TITLE_SAFE = 33019,
        ID_STYLE_SLIDE = 33047,
        ID_STYLE_SELECTED = 33048,
        ID_STYLE_ALBUM = 33051,
        ID_STYLE_PROJECT = 33052,
    };
    static constexpr UINT kCommandMenu = 218, kPlaceholderMenu = 217;
    static constexpr UINT WM_EDITOR_CHANGED = WM_USER + 1;

    // The caption list: one row per caption, its item data the caption.
    class CCaptList : public CCtrlList, public ICtrlBtnMenuModify {
    public:
        explicit CCaptList(CDlgPicConfPage_Txt& tab) : m_tab(tab) {}

        int InsertRow(int index, CTextCaption* caption, BOOL select);
        BOOL UpdateRow(int row);
        CTextCaption* GetCaption(int row);
        int GetFirstSelected();
        CTextCaption* GetSelCaption() { return GetCaption(GetFirstSelected()); }
        void SelectOnly(int row);
        void DeleteRow(int row);
        std::vector<int> GetSelectedRows();
        // Effect name to display name, of the program's caption effects.
        const std::map<std::string, std::string>& GetEffectNames() const { return m_effects; }
        // The rows selected when the cell editor opened.
        const std::vector<int>& GetEditRows() const { return m_editRows; }
        // Opens the cell editor on a column (1 to 4) of a selected row.
        BOOL EditCell(int row, int column);

        void ModifyMenu(UINT menuId, CMenu* popup) override;

    protected:
        int OnCreate() override;
        BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
        void OnLButtonDown(UINT flags, POINT point) override;

    private:
        CDlgPicConfPage_Txt& m_tab;
        std::map<std::string, std::string> m_effects;
        std::vector<int> m_editRows;
    };

    CDlgPicConfPage_Txt();
    ~CDlgPicConfPage_Txt() override;

    std::string GetTitle() override;
    BOOL Load() override;
    void Apply(CSlide* slide) override;
    BOOL WantsTVSafe() override;

    BOOL MoveCaption(double dx, double dy, BOOL relative);
    BOOL IsTextEditing() const { return m_textMode; }
    void SetEditMode(BOOL on);
    void OnCaptionSelected(int row);
    void ShowCaptionValues(int row);
    // The one-line text of column 0.
    static std::string ListText(const CStyledString& text);
    // The process-wide title-safe overlay flag.
    static BOOL& TitleSafe();

    CCaptList& GetList() { return m_list; }
    CCtrlTxtEdit& GetEditor() { return *m_editor; }
    CCtrlEditNumeric& GetX() { return m_x; }
    CCtrlEditNumeric& GetY() { return m_y; }
    CCtrlBtnMac& GetAddButton() { return m_add; }
    CCtrlBtnMac& GetDeleteButton() { return m_delete; }
    CCtrlBtnMac& GetModeButton() { return m_mode; }
    CCtrlBtnMenu& GetMenuButton() { return m_menu; }

    void OnAdd();
    void OnDelete();
    void OnModeSwitch();
    void OnReorder();
    // A cell editor ended with text on column of the remembered rows.
    void OnCellEdited(int column, const std::string& text);

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnShowWindow(BOOL show, UINT status) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPositionEdited();
    void RandomEffects();
    void FitTimes(bool wholeSlide);
    void ToggleTitleSafe();
    void CopyStyleInSlide();
    void CopyStyleTo(UINT applyCommand);
    // The preview's selection before a walk over the rows, and after it.
    int SavePreviewSelection();
    void RestorePreviewSelection(int saved);

    CCaptList m_list;
    CCtrlBtnMac m_add, m_delete, m_mode;
    CCtrlBtnMenu m_menu;
    std::unique_ptr<CCtrlTxtEdit> m_editor;
    CCtrlEditNumeric m_x{4, 2}, m_y{4, 2};
    std::unique_ptr<CCtrlLabel> m_xLabel, m_yLabel;
    BOOL m_textMode = FALSE;
    // Set only while a style-copy command applies the tab to other slides.
    const CStyledString* m_styleSource = nullptr;
};

class CDlgPicConfPage_Subp : public CDlgPicConfPage_subpg {
public:
    static constexpr UINT kEditorId = 4096;
    static constexpr UINT WM_EDITOR_CHANGED = WM_USER;

    CDlgPicConfPage_Subp();
    ~CDlgPicConfPage_Subp() override;

    std::string GetTitle() override;
    BOOL Load() override;
    void Apply(CSlide* slide) override;
    void SetSlide(CSlide* slide) override;
    virtual void UpdatePreviewSubtitle();
    // The slide's subtitle (null: the edited slide's), or null.
    virtual CStyledString* GetSubtitle(CSlide* slide);
    void ShowSubtitleTrack(BOOL on);
    // The subtitle as the preview draws it: placeholders filled, the
    // project's colours; FALSE (text reset) without a slide.
    BOOL BuildSubtitleText(CStyledString& text, CSlide* slide);

    CCtrlTxtEdit& GetEditor() { return *m_editor; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CCtrlTxtEdit> m_editor;
};
