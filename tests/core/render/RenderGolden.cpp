/*
 * Draws three fixed scenes to raw pixel bytes, so that a rendering change shows up as a byte
 * difference. Two scenes build a one-slide album and go through AlbumFrame, while the menu page
 * has a frame source of its own. Both routes write the same profile settings before the source
 * exists and end in RowsOf, which flattens the frame into one layout. A source that won't open or
 * accept its content yields an empty vector, as does a null frame. Pictures are generated into a
 * temporary folder that lasts until the scene's bytes are copied.
 */
#include "tests/core/render/RenderGolden.h"

#include <cstdlib>
#include <string>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/ModelClasses.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/ProjMenuPageItem.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/render/AlbumFrameSrc.h"
#include "core/render/MenuFrameSrc.h"
#include "services/Settings.h"
#include "tests/core/render/ClipFixtures.h"

using pixvane::golden::Case;

namespace {

// Both sources open at this size and RowsOf assumes it, so a frame is always 96 * 64 * 4 = 24576
// bytes.
constexpr int kWidth = 96, kHeight = 64;

// The frame's bytes, top row first, whatever its row order.
std::vector<std::uint8_t> RowsOf(const BYTE* bits, int stride) {
    std::vector<std::uint8_t> out;
    if (bits == nullptr)
        return out;
    for (int y = 0; y < kHeight; ++y) {
        // A negative stride means bits starts at the bottom row: for y = 0 the top row is then row
        // 63 in memory.
        const int row = stride < 0 ? kHeight - 1 - y : y;
        const BYTE* p = bits + std::ptrdiff_t(row) * std::abs(stride);
        // Copies only the 384 pixel bytes of a row, so any padding in the stride stays out of the
        // result.
        out.insert(out.end(), p, p + 4 * kWidth);
    }
    return out;
}

// What the frames read from the profile: no logo, 4:3, the usual safe area.
void PlainProfile() {
    WriteSettingString("WmStd", "");
    WriteSettingString("WmWide", "");
    WriteSettingInt("AspRatio", 0);
    WriteSettingInt("TVSafe", 90);
}

// Frame index of an album of one slide of that picture, without the ends,
// drawn through the built plug-ins.
std::vector<std::uint8_t> AlbumFrame(CAlbum& album, BOOL captions, int index) {
    PlainProfile();
    CAlbumFrameSrc src(captions, PIXVANE_PLUGINS_DIR "/");
    const SIZE size{kWidth, kHeight};
    // The source is opened before it gets the album; the short circuit skips SetAlbum if opening
    // fails.
    if (!src.Open(&size, 1.0, 25, 1, nullptr) || !src.SetAlbum(&album, nullptr, 0, -1, FALSE))
        return {};
    int stride = 0;
    const BYTE* bits = src.GetFrame(index, &stride);
    // The bytes are copied out while src still exists, so the result doesn't depend on its buffer.
    return RowsOf(bits, stride);
}

CSlide* AddSlide(CAlbum& album, const std::string& picture) {
    CSlide* slide = album.InsertPictureFile(picture, -1);
    slide->SetTransition("Fade Plugin");
    slide->SetTransitionTime(0.4);
    // With the 0.4 s transition this makes 1.4 s, or 35 frames at 25 a second, so frames 6 and 20
    // both lie inside the slide.
    slide->SetPictureTime(1.0);
    return slide;
}

// From the whole picture to its centre, panning right, over the slide.
std::vector<std::uint8_t> PanAndZoom() {
    // Declared before the album so that it is destroyed after it, keeping the picture file in
    // place while the frame is drawn.
    cliptest::TempDir dir("pxvn-golden");
    CAlbum album;
    CSlide* slide = AddSlide(
        album, cliptest::WriteJpeg(dir, "pattern.jpg", 400, 320, cliptest::TestPattern).string());
    CAlbumItem* item = slide->GetMainItem();
    // Clears the item's keys first, leaving just the two added below to define the move.
    item->ResetKeyFrames(TRUE);
    item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
    item->AddKeyFrame(1.0, 0.15, -0.1, 1.6, 0.0, 1.0, 0, 0);
    return AlbumFrame(album, FALSE, 20);
}

// A caption shifting in from the left, halfway in.
std::vector<std::uint8_t> CaptionWithEffect() {
    cliptest::TempDir dir("pxvn-golden");
    CAlbum album;
    // One flat blue behind the yellow text, so variation within the frame comes from the caption
    // and not the picture.
    CSlide* slide = AddSlide(album, cliptest::WriteJpeg(dir, "blue.jpg", 200, 160, [](int, int) {
                                        return 0xFF2050C0;
                                    }).string());
    CTextCaption caption;
    CStyledString& text = caption.GetText();
    text.SetFontKey("Arial,20,288,0,0,0,");
    text.SetText("Pixvane");
    text.SetFlags(0x120);
    text.SetTextColor(RGB(255, 255, 0));
    text.SetOutlineWidth(2);
    text.SetOutlineColor(RGB(0, 0, 0));
    caption.SetPosition(0, 0);
    caption.SetTiming(0, 1.0);
    // This share and the frame index 6 below belong together: changing either catches the caption
    // at another point of its shift.
    const double share = 0.5;
    caption.SetEffect("Shift Left", &share);
    slide->InsertCaption(&caption, -1);
    return AlbumFrame(album, TRUE, 6);
}

// A title, a button with its album's picture and caption, one without.
std::vector<std::uint8_t> MenuPage() {
    RegisterModelClasses();
    PlainProfile();
    cliptest::TempDir dir("pxvn-golden");
    CProjMenuPage page{CProjMenuPage::kMainPage, 0};
    // Red grows with x and blue with y: the top left pixel is 0xFF000000 and the bottom right
    // 0xFFFF00FF, so a shifted or flipped background changes the bytes.
    page.SetBackground(cliptest::WriteJpeg(dir, "back.jpg", 400, 300, [](int x, int y) {
                           return 0xFF000000u | std::uint32_t(x * 255 / 399) << 16 |
                                  std::uint32_t(y * 255 / 299);
                       }).string());
    page.SetItemCount(CProjMenuPageItem::kTitle, 1);
    page.SetItemCount(CProjMenuPageItem::kAlbumButton, 2);
    // Left, top, right, bottom in the page's own units, which reach far past the 96-pixel frame;
    // both buttons are 250 by 200.
    const RECT title{80, 20, 720, 80}, a{100, 150, 350, 350}, b{450, 150, 700, 350};
    CProjMenuPageItem* titleItem = page.GetItemOfKind(CProjMenuPageItem::kTitle, 0);
    titleItem->SetRect(&title);
    CProjMenuPageItem* withAlbum = page.GetItemOfKind(CProjMenuPageItem::kAlbumButton, 0);
    CProjMenuPageItem* noAlbum = page.GetItemOfKind(CProjMenuPageItem::kAlbumButton, 1);
    withAlbum->SetRect(&a);
    noAlbum->SetRect(&b);
    withAlbum->SetAlbumIndex(0);
    CPoster& poster = withAlbum->GetPoster();
    poster.SetFilePath(
        cliptest::WriteJpeg(dir, "poster.jpg", 160, 120, cliptest::TestPattern).string());
    poster.SetLabelPos(3);
    poster.GetLabel().SetFontKey("Arial,24,288,0,0,0,");
    poster.GetLabel().SetText("Summer");
    poster.GetLabel().SetTextColor(RGB(255, 255, 255));
    CMenuFrameSrc src;
    const SIZE size{kWidth, kHeight};
    // Unlike the album source, this one is given its page before it is opened.
    if (!src.SetPage(&page, 1) || !src.Open(&size, 1.0, 25.0, 1, nullptr))
        return {};
    int stride = 0;
    const BYTE* bits = src.GetFrame(0, &stride);
    return RowsOf(bits, stride);
}

}  // namespace

namespace rendergolden {

// Lists the drawing functions without calling them; the frame numbers in the labels repeat the
// indexes passed to AlbumFrame and must change with them.
std::vector<Case> RenderCases() {
    return {
        {"slide with pan-and-zoom, frame 20", PanAndZoom},
        {"caption shifting in from the left, frame 6", CaptionWithEffect},
        {"menu page with a title and two buttons", MenuPage},
    };
}

}  // namespace rendergolden
