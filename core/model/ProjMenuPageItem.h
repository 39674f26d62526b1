#pragma once
// One item of a disc-menu page: the page title, an album button or one of
// the navigation buttons, with its rectangle in the 800 x 600 menu frame,
// the poster it shows and the action the disc runs when it is chosen.

#include <map>
#include <string>

#include "core/model/Poster.h"

class BitmapObject;
class CProjMenuPage;
using HBITMAP = BitmapObject*;

class CProjMenuPageItem : public CObject {
    DECLARE_SERIAL(CProjMenuPageItem)
public:
    // Item kinds.
    enum : int {
        kTitle = 0,
        kAlbumButton = 1,
        kPreviousPage = 2,
        kNextPage = 3,
        kMainMenu = 4,
        kPlayAll = 5,
    };
    // The frame all item rectangles are given in.
    static constexpr int kFrameWidth = 800;
    static constexpr int kFrameHeight = 600;

    CProjMenuPageItem() : CProjMenuPageItem(nullptr, kAlbumButton) {}
    CProjMenuPageItem(CProjMenuPage* page, int kind);
    // The copy keeps the page pointer; a page taking it sets its own.
    CProjMenuPageItem(const CProjMenuPageItem& other);
    CProjMenuPageItem& operator=(const CProjMenuPageItem&) = delete;
    ~CProjMenuPageItem() override = default;

    void Serialize(CArchive& ar) override;

    CProjMenuPage* GetPage() const { return m_pPage; }
    // Also makes the page the poster's owner.
    void SetPage(CProjMenuPage* page);
    int GetKind() const { return m_nKind; }
    BOOL IsHidden() const { return m_bHidden; }
    void SetHidden(BOOL hidden) { m_bHidden = hidden ? TRUE : FALSE; }
    BOOL IsEnabled() const { return m_nKind != kTitle && !m_bHidden; }
    // An item of kind 0 or 1 shares its role only with its own kind; the
    // navigation buttons all share one.
    BOOL IsSameRole(const CProjMenuPageItem& other) const;

    void SetRect(const RECT* rect);
    // The stored rectangle, scaled to width x height when both are at least 1.
    void GetRect(RECT* out, int width, int height) const;
    // GetRect narrowed to the picture's shape when the poster shows its
    // picture whole (fit mode 0): the area the disc highlights.
    void GetFittedRect(RECT* out, int width, int height) const;

    CPoster& GetPoster() { return m_poster; }
    const CPoster& GetPoster() const { return m_poster; }
    // A poster that plays for no time.
    BOOL IsStill() const;

    COLORREF GetFrameColor() const { return m_crFrame; }
    void SetFrameColor(COLORREF colour) { m_crFrame = colour; }
    int GetAlbumIndex() const { return m_nAlbumIndex; }
    void SetAlbumIndex(int n) { m_nAlbumIndex = n; }
    // Each pointer may be null.
    void GetAction(int* type, int* target, int* extra) const;
    void SetAction(int type, int target, int extra);

    // The label with the button number ("3. ") and the page counter
    // (" 2/3") its label flags ask for.
    std::string GetLabelText() const;
    // A 3-pixel frame of the frame colour just inside the fitted rectangle
    // of a 32-bit bitmap; only for an enabled item.
    void DrawHighlightFrame(HBITMAP dib) const;
    // Hands the button's poster to the current project's menu, which
    // remembers it for the album or group the button stands for.
    void StoreInMenu();

    void CollectMediaPaths(std::map<std::string, int>& map) const;

private:
    CProjMenuPage* m_pPage;
    int m_nKind;
    BOOL m_bHidden = FALSE;
    RECT m_rect{0, 0, 0, 0};
    CPoster m_poster;
    COLORREF m_crFrame = 0;
    int m_nAlbumIndex = -1;
    int m_nActionType = 0;
    int m_nActionTarget = 0;
    int m_nActionExtra = 0;
};
