/*
 * Draws an album's music as a strip of coloured blocks along the time scale of a slide grid and
 * accepts dropped music files. The grid passed to Create supplies the visible range and each
 * conversion from seconds to pixels; without it, or without a music list, the strip stays blank.
 * OnPaint prepares a memory DC and DrawStrip walks the tracks through it, repeating them when
 * looping, then sets the end marker behind the last block. Drops go through the active album, and
 * the document then tells the other views.
 */
#include "shell/MusicTimeline.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "controls/MemDC.h"
#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "core/model/MusicFile.h"
#include "core/model/Project.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/DragDrop.h"
#include "controls/ResourcePictures.h"
#include "resources/ResourceLibrary.h"
#include "services/AppContext.h"
#include "shell/TimeLineGrid.h"

namespace {

constexpr unsigned kEndMarkerBitmap = 164, kEndMarkerText = 10307;

struct Rgb {
    int r, g, b;
};
// By track index modulo 3: first pass, then repetitions.
constexpr Rgb kFirstPass[3] = {{244, 156, 156}, {191, 233, 178}, {194, 206, 236}};
constexpr Rgb kRepeats[3] = {{252, 228, 228}, {229, 246, 224}, {231, 235, 247}};
constexpr Rgb kWhite{255, 255, 255};

COLORREF Ref(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

// c x (1 - f) + d x f per channel, truncated.
COLORREF Blend(Rgb c, Rgb d, double f) {
    // f is expected between 0 and 1. Halfway from 255 to 191 the channel is 127.5 + 95.5 = 223.
    auto mix = [f](int a, int b) { return static_cast<int>(a * (1 - f) + b * f); };
    return RGB(mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b));
}

// Judges by the extension alone, so "song.MP3" passes; OnDropFiles checks the track itself
// afterwards.
bool IsMusicExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (ext.empty())
        return false;
    ext.erase(0, 1);
    // Going through unsigned char matters, because tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const kKinds[] = {"mp3", "wav", "wma", "mpa", "mp2", "m2a",
                                         "mp4", "m4v", "mov", "mpg", "3gp"};
    return std::find(std::begin(kKinds), std::end(kKinds), ext) != std::end(kKinds);
}

// The end marker, loaded once for the process.
HBITMAP EndMarker() {
    // The handle is shared by all strips and must not be deleted. A null result is kept too, so a
    // failed load is not tried again.
    static HBITMAP bitmap = LoadResourceBitmap(kEndMarkerBitmap);
    return bitmap;
}

}  // namespace

BOOL CMusicTimeline::Create(DWORD style, const RECT& rect, CWnd* grid, UINT id) {
    // A parent of another type leaves m_grid null. The window is still created, and the methods
    // that need the grid test for it.
    m_grid = dynamic_cast<CTimeLineGrid*>(grid);
    return CWnd::Create("MusicTimeline", style, rect, grid, id);
}

// Only stores the values; the strip shows them at its next paint.
void CMusicTimeline::SetMusicParams(double fadeIn, double fadeOut, int loop) {
    m_fadeIn = fadeIn;
    m_fadeOut = fadeOut;
    m_loop = loop;
}

int CMusicTimeline::OnCreate() {
    const int result = CWnd::OnCreate();
    DragAcceptFiles(TRUE);
    return result;
}

BOOL CMusicTimeline::OnEraseBkgnd(HDC) {
    return 1;
}

void CMusicTimeline::OnLButtonDown(UINT, POINT) {
    if (m_grid)
        m_grid->EndEditing();
}

// Returns false without a grid and leaves the outputs untouched. DrawStrip takes *length as the
// moment at which the fade-out ends.
bool CMusicTimeline::GetVisibleRange(double* start, double* end, int* width, int* flag,
                                     double* length) const {
    if (!m_grid)
        return false;
    *flag = m_grid->GetVisibleTimeRange(start, end, width);
    *length = m_grid->GetTimeUpTo(-1);
    return true;
}

int CMusicTimeline::TimeToX(double seconds, BOOL extrapolate) const {
    return m_grid ? m_grid->TimeToX(seconds, extrapolate) : -2;
}

// ---- painting

void CMusicTimeline::OnPaint() {
    PAINTSTRUCT ps{};
    HDC paint = BeginPaint(&ps);
    RECT client{};
    GetClientRect(&client);
    {
        // The inner block ends the memory DC's life before EndPaint, while the paint DC is still
        // valid.
        CMemDC dc(paint);
        FillSolidRect(dc, client, 0xFFFFFF);
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ oldFont = SelectObject(dc, GetFont());
        DrawStrip(dc, client);
        SelectObject(dc, oldFont);
        FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(&ps);
}

void CMusicTimeline::DrawStrip(HDC dc, const RECT& r) {
    double vs = 0, ve = 0, length = 0;
    int w = 0, X = 0;
    if (!m_music || !GetVisibleRange(&vs, &ve, &w, &X, &length))
        return;
    struct Zone {
        int left = 0, right = 0;
        bool Empty() const { return right <= left; }
    };
    Zone fadeIn, fadeOut;
    // The edges are asked for with extrapolation, because the shading measures from the start of
    // the fade even when that lies outside the view.
    if (m_fadeIn > 0)
        fadeIn = {TimeToX(0, TRUE), TimeToX(m_fadeIn, TRUE)};
    if (m_fadeOut > 0)
        fadeOut = {TimeToX(length - m_fadeOut, TRUE), TimeToX(length, TRUE)};

    double total = 0;
    // Negative lengths count as zero here and in the drawing loop. Both must use the same rule, or
    // the passes would drift from the computed start.
    for (const CMusicFile& track : *m_music)
        total += std::max(0.0, track.GetLength());
    const bool looping = m_loop && !m_music->empty();

    double s = 0;
    bool repeat = false;
    if (m_loop && total > 0) {
        // Skips whole passes that end before the view. With a total of 60 and a view from 150, n
        // is 2 and drawing starts at 120 in the repeat colours. The test for a positive total
        // prevents a division by zero.
        const double n = std::floor(vs / total);
        s = n * total;
        repeat = n >= 1;
    }
    const int mid = (r.top + r.bottom) / 2;
    while (s < ve) {
        const double passStart = s;
        const Rgb* colours = repeat ? kRepeats : kFirstPass;
        // The index is the track's place in the pass, so a track keeps its
        // colour whichever part of the album is in view.
        for (size_t i = 0; i < m_music->size() && s < ve; ++i) {
            const CMusicFile& track = (*m_music)[i];
            const double len = std::max(0.0, track.GetLength());
            // A track outside the view still advances s, so the ones after it keep their true
            // start times.
            if (s > ve || s + len < vs) {
                s += len;
                continue;
            }
            // The block is cut to the view. A track from 10 to 40 in a view from 20 to 60 is drawn
            // from 20 to 40 and marked as clipped on the left.
            const double from = std::max(s, vs), to = std::min(s + len, ve);
            const bool clipLeft = s<vs, clipRight = s + len> ve;
            const int left = TimeToX(from, FALSE), right = TimeToX(to, FALSE);
            const Rgb colour = colours[i % 3];
            FillSolidRect(dc, RECT{left, r.top, right, r.bottom}, Ref(colour));
            auto shade = [&](const Zone& zone, Rgb c, Rgb d) {
                if (zone.Empty())
                    return;
                const int a = std::max(zone.left, left), b = std::min(zone.right, right);
                for (int x = a; x < b; ++x) {
                    // The shade is computed per pixel column over the whole zone: in a zone from
                    // 100 to 200, column 150 gets 0.5. The check for an empty zone keeps the
                    // divisor above zero.
                    const double f = double(x - zone.left) / (zone.right - zone.left);
                    FillSolidRect(dc, RECT{x, r.top, x + 1, r.bottom}, Blend(c, d, f));
                }
            };
            shade(fadeIn, kWhite, colour);
            shade(fadeOut, colour, kWhite);
            // An arrow tells that the track goes on outside the view. It is left out on blocks
            // narrower than 17 pixels, and the text below moves in to 16 pixels to clear it.
            if (clipLeft && right - left >= 17) {
                const POINT tri[] = {{left + 4, mid}, {left + 10, mid - 3}, {left + 10, mid + 3}};
                Polygon(dc, tri, 3);
            }
            if (clipRight && right - left >= 17 && X == 0) {
                const POINT tri[] = {
                    {right - 4, mid}, {right - 10, mid - 3}, {right - 10, mid + 3}};
                Polygon(dc, tri, 3);
            }
            RECT text{left + (clipLeft ? 16 : 4), r.top + 2, right - (clipRight ? 16 : 4),
                      r.bottom - 2};
            SetTextColor(dc, repeat ? RGB(204, 204, 204) : RGB(0, 0, 0));
            const std::string name = track.GetFileName();
            DrawText(dc, name.c_str(), -1, &text,
                     DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
            // When the right side was cut, this sets s to the end of the view, which ends both
            // loops.
            s = to;
        }
        if (!fadeOut.Empty() && X == 1 && fadeOut.right < w)
            FillSolidRect(dc, RECT{fadeOut.right, r.top, w, r.bottom}, 0xFFFFFF);
        // Tracks of no length never reach the end of the view.
        if (!looping || s <= passStart)
            break;
        repeat = true;
    }

    // s is now the end of the last block drawn, or 0 for an empty list, so the marker then stands
    // at the very start.
    const int mx = TimeToX(s, FALSE);
    int markerWidth = 0;
    if (HBITMAP marker = EndMarker()) {
        BITMAP info{};
        GetObject(marker, sizeof info, &info);
        markerWidth = info.bmWidth;
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, marker);
        BitBlt(dc, mx, r.top, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
        // The shared bitmap must be deselected before its DC is deleted, as it is used again at
        // the next paint.
        SelectObject(source, old);
        DeleteDC(source);
    }
    std::string label;
    pixvane::res::LoadText(kEndMarkerText, label);
    RECT text{mx + markerWidth, r.top, r.right, r.bottom};
    SetTextColor(dc, RGB(192, 192, 192));
    DrawText(dc, label.c_str(), -1, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// ---- dropped music

void CMusicTimeline::OnDropFiles(HDROP drop) {
    // Appended through the album, so the document hears of it (modified,
    // an undo step) and the other views reload the music.
    CAlbum* album = GetActiveAlbum();
    // The lists are compared by address: a drop counts only when the strip shows the active
    // album's own music. DragFinish frees the drop handle on this way out as well as on the normal
    // one.
    if (!album || &album->GetMusicList() != m_music) {
        DragFinish(drop);
        return;
    }
    int added = 0;
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The first call gives the length without the terminator, hence the extra character; the
        // second returns the number copied. "a.mp3" needs 6 characters and is cut back to 5.
        std::string path(DragQueryFile(drop, i, nullptr, 0) + 1, '\0');
        path.resize(DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size())));
        std::error_code error;
        // Missing files, folders and other kinds are passed over silently, so a mixed drop still
        // adds its music.
        if (!std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error) ||
            !IsMusicExtension(path))
            continue;
        CMusicFile track;
        track.SetFile(path, TRUE);
        if (!track.IsValid())
            continue;
        album->InsertMusic(track, -1);
        ++added;
    }
    DragFinish(drop);
    if (added == 0)
        return;
    // Reached once per drop, after all tracks are in, and not at all when none was added.
    album->NotifyOwner();
    // The null sender leaves no view out of the update; m_sender travels along as the hint object.
    if (CMainDoc* doc = GetAppContext()->GetDocument())
        doc->UpdateAllViews(nullptr, kHintMusicChanged, &m_sender);
    Invalidate();
}
