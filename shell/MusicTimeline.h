#pragma once

// The strip under the slide timing grid that shows the album's background
// music on the grid's time scale: a block per track, the fade-in and
// fade-out shaded towards white, the repetitions of looped music in paler
// colours, and a marker where the music ends. Music files dropped on it
// are appended to the album's music.

#include <vector>

#include "platform/mfc/Object.h"
#include "platform/ui/Wnd.h"

class CMusicFile;
class CTimeLineGrid;

class CMusicTimeline : public CWnd {
public:
    // Hint of a change of the current album's times or music.
    static constexpr LPARAM kHintMusicChanged = 0x2103;

    // The parent is the grid whose time scale the strip follows.
    BOOL Create(DWORD style, const RECT& rect, CWnd* grid, UINT id);
    // Not owned; null draws nothing.
    void SetMusic(std::vector<CMusicFile>* music) { m_music = music; }
    void SetMusicParams(double fadeIn, double fadeOut, int loop);
    // The hint object of what the strip broadcasts.
    CObject* GetUpdateSender() { return &m_sender; }

protected:
    // The grid's time scale: the visible range [start, end] over width
    // pixels (the result 1 when the view ends on a column boundary or shows
    // the album's end), the album's length, and a time's x. False without a
    // grid.
    virtual bool GetVisibleRange(double* start, double* end, int* width, int* flag,
                                 double* length) const;
    virtual int TimeToX(double seconds, BOOL extrapolate) const;

    int OnCreate() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnPaint() override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnDropFiles(HDROP drop) override;

private:
    void DrawStrip(HDC dc, const RECT& r);

    std::vector<CMusicFile>* m_music = nullptr;
    CTimeLineGrid* m_grid = nullptr;
    double m_fadeIn = 0;
    double m_fadeOut = 0;
    int m_loop = 0;
    struct Sender : CObject {};
    Sender m_sender;
};
