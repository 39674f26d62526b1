#pragma once

// The slide properties' Pan and zoom tab: the key-frame editor for the
// slide's main item, with one timeline mark per key frame and the preview
// following every edit.

#include <memory>
#include <string>

#include "dialogs/DlgPicConf.h"

class CAlbumItem;
class CCtrlLabel;
class CCtrlPanZoom;
struct KeyFrame;

class CDlgPicConfPage_PanZoom : public CDlgPicConfPage_subpg {
public:
    static constexpr UINT kEditorId = 4096, kLabelId = 4097;
    static constexpr UINT WM_EDITOR = WM_USER + 10;

    CDlgPicConfPage_PanZoom();
    ~CDlgPicConfPage_PanZoom() override;

    std::string GetTitle() override;
    BOOL Load() override;
    void Apply(CSlide* slide) override;
    BOOL UsesTimelineMarks() override { return TRUE; }
    // Whether a key frame of the slide's items lies after the time, when
    // key frames keep their seconds.
    virtual BOOL HasKeyFrameAfter(double time);

    void RebuildMarks(CAlbumItem* item, BOOL notify);
    void SelectKeyFrame(int n);
    BOOL MoveKeyFrameTime(int n, double time, BOOL commit);
    KeyFrame* GetKeyFrame(int n);
    BOOL MoveKeyFrame(double dx, double dy, BOOL relative);
    BOOL RescaleKeyFrames(double oldDuration, double newDuration);

    CCtrlPanZoom& GetEditor() { return *m_editor; }
    CCtrlLabel& GetLabel() { return *m_label; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(HDC dc) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    LRESULT OnEditor(WPARAM code, int n);
    // Stops the preview and puts it and the thumb at the time.
    void SeekTo(double time);

    std::unique_ptr<CCtrlPanZoom> m_editor;
    std::unique_ptr<CCtrlLabel> m_label;
};
