#pragma once

// The program's menu: every item owner-drawn, with the command images of
// the tool bars in a column on the left and a flat, light look. A menu bar
// loaded from a resource keeps its top-level items as plain text. Images
// are shared by command across all menus of the process: each command
// holds four images in the shared list (normal, faded, shadow, greyed).
//
// A window hands its menu messages over like this: WM_MEASUREITEM of a
// pop-up item (its id a menu handle IsCtrlMenuHandle knows) to its own
// menu's MeasureItem, other ODT_MENU measuring and WM_DRAWITEM to CWnd's
// default (the permanent menu object of the item); WM_INITMENUPOPUP after
// the command updates to OnInitMenuPopup when IsCtrlMenu knows the pop-up;
// WM_MENUCHAR to OnMenuChar when IsCtrlMenu knows the menu.

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/ImageList.h"
#include "platform/ui/Menu.h"

// Channel by channel, truncated: c + f * (255 - c) and c - f * c, for
// 0 < f <= 1; any other f leaves the colour.
COLORREF LightenRgb(COLORREF colour, double f);
COLORREF DarkenRgb(COLORREF colour, double f);

struct CCtrlMenuData {
    std::u16string text;  // empty for separators
    int ownImageIndex = -1;
    int ownImageFlag = -1;
    int sharedImage = -1;  // index in the shared image list, -1 for none
    UINT flags = 0;        // the MF_ flags it was added or last modified with
    UINT_PTR id = 0;       // command id, sub-menu handle, 0 for a separator
    bool used = false;     // scratch of SyncItems
    HIMAGELIST ownList = nullptr;
};

class CCtrlMenu : public CMenu {
public:
    CCtrlMenu();
    ~CCtrlMenu() override;

    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;
    virtual BOOL LoadMenuById(UINT id);
    // name: a resource number made a name (MAKEINTRESOURCE); non-zero on
    // success, an empty menu on failure.
    virtual BOOL LoadMenu(const char* name);
    BOOL DestroyMenu() override;

    // toolbarId -1: the image already registered for id; else the image of
    // id in that tool-bar resource. Texts in UTF-16, or UTF-8.
    BOOL AppendItem(const char16_t* text, UINT flags, UINT_PTR id, int toolbarId = -1);
    BOOL AppendItem(const char* text, UINT flags, UINT_PTR id, int toolbarId = -1);
    // Text (when given) and image of every item with command id in this
    // menu tree; the result of the final modify.
    BOOL SetItemImage(const char16_t* text, UINT id, HIMAGELIST imageList, int imageIndex);
    BOOL SetItemImage(const char* text, UINT id, HIMAGELIST imageList, int imageIndex);
    // Every item whose command is on that tool bar gets the button's image;
    // non-zero when the tool bar and its bitmap loaded.
    BOOL LoadToolbarImages(UINT toolbarId);
    // The item data matched to the real menu level again.
    void SyncItems();
    // The level (this or a nested menu) and position of the first item with
    // that command; null and -1 when there is none.
    CCtrlMenu* FindItem(UINT id, int& position);
    // MF_BYPOSITION: the stored text of that position (1, or 0 past the
    // end); else of the item with command idOrPosition (0 when absent).
    int GetItemText(UINT idOrPosition, std::string& text, UINT flags);

    static void SetImageSize(int cx, int cy);
    static BOOL IsCtrlMenu(CMenu* menu);
    static BOOL IsCtrlMenuHandle(HMENU menu);
    static void OnInitMenuPopup(CMenu* menu);
    static LRESULT OnMenuChar(UINT ch, UINT flags, CMenu* menu);

    // What the menu holds, for its owner and tests.
    const std::vector<std::unique_ptr<CCtrlMenuData>>& ItemData() const { return m_data; }
    bool IsMenuBar() const { return m_menuBar; }
    static HIMAGELIST SharedImages();
    static const std::vector<UINT_PTR>& SharedIds();
    static SIZE ImageSize();
    // The platform's class of the menu look (Windows' versions; this
    // platform is an NT of a later version: 1) and the classic-theme flag.
    static int SystemClass();
    static bool ClassicTheme();
    // Paints in the classic style as on a palette display, for pictures of
    // that look.
    static void ForceClassicStyle(bool classic);

private:
    std::unique_ptr<CCtrlMenuData>* DataAt(int position);
    void RestoreTopLevel();
    void AlignAccelerators();
    void DrawXp(DRAWITEMSTRUCT* item);
    void DrawClassic(DRAWITEMSTRUCT* item);

    std::vector<std::unique_ptr<CCtrlMenuData>> m_data;
    std::vector<HMENU> m_subMenus;
    bool m_menuBar = false;
    // Fixed at construction: bitmap background 0xC0C0C0, not used; no
    // device-independent disabled images; no check-mark images; no icons.
    COLORREF m_bitmapBack = 0xC0C0C0;
    bool m_useBitmapBack = false;
    bool m_disabledDib = false;
    HIMAGELIST m_checkImages = nullptr;
    int m_checkedId = -1, m_uncheckedId = -1;
    bool m_checkImagesShared = false;
    bool m_iconMode = false;
};

// Off-screen drawing of rect: the drawing code keeps the target's
// coordinates; the destructor copies the rectangle to the target.
class CCtrlMenuMemDC {
public:
    CCtrlMenuMemDC(HDC target, const RECT& rect);
    ~CCtrlMenuMemDC();
    CCtrlMenuMemDC(const CCtrlMenuMemDC&) = delete;
    CCtrlMenuMemDC& operator=(const CCtrlMenuMemDC&) = delete;
    operator HDC() const { return m_offScreen ? m_dc : m_target; }

private:
    HDC m_target;
    RECT m_rect;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    bool m_offScreen = false;
};

namespace pixvane::ctrlmenu {
// The image variants, on a picture of the image size (ARGB, opaque); the
// background is COLOR_BTNFACE.
void Fade(QImage& image);
void Shadow(QImage& image);
// background: a colour for background pixels, or -1 to keep them.
void Grey(QImage& image, long long background = -1);
void GreyToFace(QImage& image);
}  // namespace pixvane::ctrlmenu
