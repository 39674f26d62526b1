#pragma once

// The pan-and-zoom panel: a strip that steps through the key frames of one
// picture, the selected key frame's position, zoom, rotation, opacity, time
// and easing, a menu of whole-list operations and a hold button. It edits
// the item's key frames in place and tells its owner of every change with
// one message and a code, so the owner's preview and timeline can follow.

#include <memory>
#include <string>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlBtnMenu.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlEditNumeric.h"
#include "controls/CtrlLabel.h"
#include "controls/CtrlPrevNextBase.h"
#include "controls/CtrlSlider.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Wnd.h"

class CAlbumItem;
class CSlide;
struct KeyFrame;

class CCtrlPanZoom : public CWnd, public ICtrlBtnMenuModify {
public:
    enum : UINT {
        kChooserId = 4096,
        kZoomId = 4097,
        kRotationId = 4098,
        kOpacityId = 4099,
        kXLinkId = 4102,
        kPositionLabelId = 4103,
        kMenuId = 4104,
        kXEditId = 4105,
        kYEditId = 4106,
        kStripId = 4108,
        kHoldLabelId = 4109,
        kHoldId = 4110,
        kEasingLabelId = 4111,
        kEasingId = 4112,
    };
    static constexpr UINT kMenu = 145;
    // The menu's commands.
    enum : UINT {
        ID_KF_INVERT_FLAGS = 32785,
        ID_KF_DELETE = 32790,
        ID_KF_INSERT = 32798,
        ID_KF_AUTO = 32946,
        ID_KF_RESET = 32947,
        ID_KF_PER_ITEM = 32967,
        ID_KF_COMMON = 32968,
        ID_KF_COPY_PREV = 33016,
        ID_KF_COPY_NEXT = 33017,
        ID_KF_STRETCH = 33069,
        ID_KF_FACES = 33092,
        ID_KF_SPREAD = 33094,
    };
    // Codes of the owner message (wParam); lParam is mostly a key-frame index.
    enum Code : WPARAM {
        kInserted = 0,  // after key frame lParam
        kDeleted = 1,
        kChangedTracking = 2,  // a slider drag is still going on
        kChanged = 3,
        kTimeChanged = 4,
        kSelected = 5,
        kAllChanged = 6,
        kItemChosen = 7,
        kPerItemMode = 8,  // lParam: the chooser's row
        kCommonMode = 9,
    };
    static constexpr UINT WM_STRIP_SELECT = WM_USER + 10, WM_STRIP_TIME = WM_USER + 11,
                          WM_FIELD = WM_USER + 12;

    // A labelled value with a slider and a number field; the slider may run
    // on a logarithmic scale.
    class CField : public CWnd {
    public:
        static constexpr UINT kLabelId = 4096, kEditId = 4097, kSliderId = 4098;

        CField();
        ~CField() override;
        // Sends msg to its owner (else parent) with its id and 1 while the
        // slider is dragged, else 0.
        BOOL Create(const char* label, double minimum, double maximum, double def, double base,
                    CWnd* parent, const RECT& rect, UINT id, UINT msg, DWORD style);
        virtual void SetValue(double value);
        virtual double GetValue();

        // The slider position of a value, and back.
        int ValueToPos(double value) const;
        double PosToValue(int pos) const;
        CCtrlSlider& GetSlider() { return m_slider; }
        CCtrlEditNumeric& GetEdit() { return m_edit; }
        CCtrlLabel& GetLabel() { return m_label; }

    protected:
        int OnCreate() override;
        void OnSize(UINT type, int cx, int cy) override;
        BOOL OnEraseBkgnd(HDC dc) override;
        void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
        void OnEnable(BOOL enable) override;
        LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    private:
        void Show(double value);
        void Tell(BOOL tracking);

        CCtrlLabel m_label;
        CCtrlEditNumeric m_edit;
        CCtrlSlider m_slider;
        double m_min = 0, m_max = 1, m_def = 0, m_base = 0;
        std::string m_text;
        UINT m_msg = 0;
    };

    // The key-frame strip: previous and next around the key frame's label
    // and its time in seconds.
    class CPrevNext : public CCtrlPrevNextBase {
    public:
        class CItem : public CWnd {
        public:
            static constexpr UINT kTextId = 4096, kEditId = 4097, kUnitId = 4098;

            CItem();
            ~CItem() override;
            void SetText(const char* text);
            CCtrlEditNumeric& GetEdit() { return m_edit; }
            CCtrlLabel& GetLabel() { return m_label; }

        protected:
            int OnCreate() override;
            void OnSize(UINT type, int cx, int cy) override;
            BOOL OnEraseBkgnd(HDC dc) override;
            LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

        private:
            void Layout();

            CCtrlLabel m_label;
            CCtrlEditNumeric m_edit;
            CCtrlLabel m_unit;
        };

        CPrevNext();
        ~CPrevNext() override;
        CItem& GetItem() { return *m_item; }

    protected:
        CWnd* CreateLabel(CWnd* parent, UINT id) override;
        void SetLabelText(const char* text) override;

    private:
        std::unique_ptr<CItem> m_item;
    };

    explicit CCtrlPanZoom(UINT ownerMsg);
    ~CCtrlPanZoom() override;

    BOOL Create(CWnd* parent, const RECT& rect, UINT id, DWORD style);
    void SetSlide(CSlide* slide, BOOL useChooser);
    void FillItemCombo();
    CAlbumItem* GetCurItem() const;
    int GetCurItemIndex() const;
    // The selected key frame's index, -1 (and null) when none.
    int GetCurKeyFrame(KeyFrame** record) const;
    void SelectKeyFrame(int index);
    void ReloadKeyFrame();
    // Shows the time of key frame index (when selected) and stores it with
    // commit; TRUE when stored.
    BOOL SetKeyFrameTime(int index, double fraction, BOOL commit);
    // Keeps key frames at their seconds when the slide's length changes
    // from first to second (unless they stretch with the slide).
    BOOL RescaleKeyFrames(double first, double second);
    BOOL IsStretchWithSlide() const { return m_stretch; }
    BOOL IsCommonMode() const { return m_common; }

    virtual double GetSlideDuration();
    virtual void OnAllChanged();
    virtual void OnKeyFrameSelected(int index);
    virtual void OnKeyFrameChanged(int index, KeyFrame* record, BOOL time, BOOL tracking);
    virtual void OnKeyFrameDeleted(int index);
    virtual void OnKeyFrameInserted(int index);
    virtual void OnItemSelected(int index);

    void ModifyMenu(UINT menuId, CMenu* popup) override;
    // A command of the menu or the hold button.
    void DoCommand(UINT id);
    // The seconds typed into the strip's time edit.
    void OnTimeTyped(double seconds);

    CPrevNext& GetStrip() { return m_strip; }
    CField& GetZoom() { return m_zoom; }
    CField& GetRotation() { return m_rotation; }
    CField& GetOpacity() { return m_opacity; }
    CCtrlEditNumeric& GetXEdit() { return m_x; }
    CCtrlEditNumeric& GetYEdit() { return m_y; }
    CCtrlComboBox& GetEasing() { return m_easing; }
    CCtrlComboBox& GetChooser() { return m_chooser; }
    CCtrlBtnMenu& GetMenuButton() { return m_menu; }
    CCtrlBtnMac& GetHoldButton() { return m_hold; }
    CCtrlLabel& GetXLink() { return m_xLink; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void LoadItem(CAlbumItem* item);
    void LoadKeyFrame(const KeyFrame* record);
    void EnableControls(BOOL enable);
    void Send(WPARAM code, LPARAM lParam);
    void Warn(UINT text, UINT caption);
    void OnHold();
    void OnFieldChanged(UINT id, BOOL tracking);

    CSlide* m_slide = nullptr;
    BOOL m_useChooser = FALSE;
    BOOL m_common = TRUE;
    BOOL m_stretch = TRUE;
    CCtrlComboBox m_chooser;
    CCtrlLabel m_positionLabel, m_xLink;
    CCtrlEditNumeric m_x, m_y;
    CCtrlBtnMenu m_menu;
    CCtrlComboBox m_easing;
    CCtrlLabel m_easingLabel, m_holdLabel;
    CCtrlBtnMac m_hold;
    CPrevNext m_strip;
    CField m_zoom, m_rotation, m_opacity;
    UINT m_ownerMsg;
};

// The hold dialog: how long a pause to insert before (negative) or after
// the key frame.
class CDlgPause : public CDialog {
public:
    static constexpr UINT kFieldMsg = WM_USER + 100;

    explicit CDlgPause(CWnd* parent);
    ~CDlgPause() override;

    double m_offset = 0, m_min = 0, m_max = 0;
    CCtrlPanZoom::CField& GetField() { return m_field; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    void OnOK() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    CCtrlLabel m_text;
    CCtrlPanZoom::CField m_field;
    CCtrlBtnMac m_ok, m_cancel;
};
