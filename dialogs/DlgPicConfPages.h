/*
 * Declares four tab pages over a common base that drives them through virtual methods, among them
 * Apply, which takes the slide to write to. Child controls are members of their page, so they live
 * exactly as long as it does, and the accessors hand out references into the page rather than
 * copies. The background page is built differently: its content is one nested panel that keeps a
 * reference back to the page and turns its own load and store hooks into calls that work on the
 * slide.
 */
#pragma once

// The slide properties' General, Orientation, Border and Background tabs.
// Each writes a change into the slide as it is made and tells the preview,
// so the picture follows without a reload.

#include <memory>
#include <string>

#include "controls/CtrlBtnMac.h"
#include "controls/CtrlComboBox.h"
#include "controls/CtrlSlider.h"
#include "controls/CtrlTabPanelPg_Bkg.h"
#include "dialogs/DlgPicConf.h"

// Names are enough here because these types appear just as references and unique_ptr targets. A
// unique_ptr needs the complete type to delete it, so the page destructors are declared here and
// must be defined where the full headers are included.
class CCtrlFrameMask;
class CCtrlLabel;
class CCtrlRange;

class CDlgPicConfPage_Gen : public CDlgPicConfPage_subpg {
public:
    // Child ids are local to a page, and the other pages start again at 4096: 4098 is the range
    // here but the rotation list on the Orientation page. An id therefore means nothing without
    // knowing which page received it.
    enum : UINT {
        kNamesId = 4096,
        kValuesId = 4097,
        kRangeId = 4098,
        kTrimNamesId = 4099,
        kTrimValuesId = 4100,
        kExtraLabelId = 4101,
        kComposeId = 4102,
        kExtraId = 4103,
        kContrastLabelId = 4104,
        kBrightnessLabelId = 4105,
        kContrastId = 4106,
        kBrightnessId = 4107,
        kAutoLevelsId = 4108,
        kReplacePictureId = 4109,
        kMissingId = 4110,
        kReplaceMissingId = 4111,
    };
    enum Group { kVideo, kPicture, kMissing };
    // Messages above WM_USER are private to a window class, so these two must stay distinct from
    // each other and from other private messages this page receives.
    static constexpr UINT WM_RANGE_CHANGED = WM_USER + 100, WM_SLIDER_MARK = WM_USER + 101;

    CDlgPicConfPage_Gen();
    ~CDlgPicConfPage_Gen() override;

    std::string GetTitle() override;
    BOOL Load() override;
    void Apply(CSlide* slide) override;
    void ShowGroup(Group group);
    Group GetGroup() const { return m_group; }
    // Hours:minutes:seconds from an hour on, else minutes:seconds.
    static std::string FormatSeconds(double seconds);
    // The extra time typed: a number, 0 when there is none or it is negative.
    static double ParseExtraTime(const std::string& text);

    // Dereferences the pointer without a check, so it must be set; the reference is good for the
    // life of the page.
    CCtrlRange& GetRange() { return *m_range; }
    CCtrlLabel& GetValues() { return *m_values; }
    CCtrlLabel& GetTrimValues() { return *m_trimValues; }
    CCtrlComboBox& GetExtra() { return m_extra; }
    CCtrlCheckBoxMac& GetAutoLevels() { return m_autoLevels; }
    CCtrlSlider& GetContrast() { return m_contrast; }
    CCtrlSlider& GetBrightness() { return m_brightness; }
    CCtrlBtnMac& GetReplacePicture() { return m_replacePicture; }

    void OnRangeChanged(WPARAM what);
    void OnReplaceFile();

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT ctlColor) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowTrimValues(double start, double end);
    void OnAdjustChanged();

    std::unique_ptr<CCtrlLabel> m_names, m_values, m_trimNames, m_trimValues, m_extraLabel,
        m_contrastLabel, m_brightnessLabel, m_missing;
    std::unique_ptr<CCtrlRange> m_range;
    CCtrlBtnMac m_compose, m_replacePicture, m_replaceMissing;
    CCtrlComboBox m_extra;
    CCtrlCheckBoxMac m_autoLevels;
    CCtrlSlider m_contrast, m_brightness;
    // Gives GetGroup a defined answer before ShowGroup has been called.
    Group m_group = kPicture;
};

class CDlgPicConfPage_Trn : public CDlgPicConfPage_subpg {
public:
    enum : UINT {
        kRotationLabelId = 4096,
        kFitLabelId = 4097,
        kRotationId = 4098,
        kFitId = 4099,
        kMirrorId = 4100,
        kFlipId = 4101,
        kCropId = 4102,
    };

    CDlgPicConfPage_Trn();
    ~CDlgPicConfPage_Trn() override;

    std::string GetTitle() override;
    BOOL Load() override;
    void Apply(CSlide* slide) override;
    // The rotation list's entries and the item's quarter turns, both ways.
    static int RotationOfEntry(int entry);
    static int EntryOfRotation(int quarterTurns);

    CCtrlComboBox& GetRotation() { return m_rotation; }
    CCtrlComboBox& GetFit() { return m_fit; }
    CCtrlCheckBoxMac& GetMirror() { return m_mirror; }
    CCtrlCheckBoxMac& GetFlip() { return m_flip; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnChanged();

    std::unique_ptr<CCtrlLabel> m_rotationLabel, m_fitLabel;
    CCtrlComboBox m_rotation, m_fit;
    CCtrlCheckBoxMac m_mirror, m_flip;
    CCtrlBtnMac m_crop;
};

class CDlgPicConfPage_Bdr : public CDlgPicConfPage_subpg {
public:
    static constexpr UINT kListId = 4096;

    CDlgPicConfPage_Bdr();
    ~CDlgPicConfPage_Bdr() override;

    std::string GetTitle() override;
    BOOL Load() override;
    void Apply(CSlide* slide) override;
    CCtrlFrameMask& GetList() { return *m_list; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CCtrlFrameMask> m_list;
};

class CDlgPicConfPage_Bkg : public CDlgPicConfPage_subpg {
public:
    // The background panel, loading from the slide and telling the tab.
    class XCtrlTabPanelPg_Bkg : public CCtrlTabPanelPg_Bkg {
    public:
        // The tab is still under construction when this runs, since the panel is its member.
        // Storing the reference is fine, but the tab must not be used from here.
        explicit XCtrlTabPanelPg_Bkg(CDlgPicConfPage_Bkg& tab) : m_tab(tab) {}
        // The base panel's load and store hooks are routed to named methods that can also be
        // called directly.
        void LoadValues() override { LoadFromSlide(); }
        void StoreValues() override { OnChanged(); }
        void LoadFromSlide();
        void OnChanged();

    private:
        CDlgPicConfPage_Bkg& m_tab;
    };

    CDlgPicConfPage_Bkg();
    ~CDlgPicConfPage_Bkg() override;

    void Apply(CSlide* slide) override;
    XCtrlTabPanelPg_Bkg& GetPanel() { return m_panel; }

private:
    // Built with the page itself as its argument, and destroyed before the page's base part, so
    // the stored reference outlasts the panel.
    XCtrlTabPanelPg_Bkg m_panel;
};
