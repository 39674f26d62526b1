#pragma once

// CHeaderCtrl: the column header of report lists, a window of ours that
// draws itself, since Qt's header view keeps neither Win32's item records,
// display order and rectangles nor its notifications. Every operation is
// its HDM_ message, answered by the default handling, so a derived header
// sees and can replace each one in WindowProc. The default handling also
// does what the user does with the mouse: a press on a divider tracks it
// (the width follows the pointer, held inside ClipCursor's rectangle), a
// click on a column reports HDN_ITEMCLICK, a double click on a divider
// HDN_DIVIDERDBLCLICK. Texts are UTF-8 in both character sets' messages.

#include <string>
#include <vector>

#include "platform/gdi/ImageList.h"
#include "platform/ui/Wnd.h"

constexpr DWORD HDS_HORZ = 0x0, HDS_BUTTONS = 0x2, HDS_HOTTRACK = 0x4, HDS_HIDDEN = 0x8,
                HDS_DRAGDROP = 0x40, HDS_FULLDRAG = 0x80;

constexpr UINT HDI_WIDTH = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_LPARAM = 0x8,
               HDI_BITMAP = 0x10, HDI_IMAGE = 0x20, HDI_ORDER = 0x80;
constexpr int HDF_LEFT = 0, HDF_RIGHT = 1, HDF_CENTER = 2, HDF_JUSTIFYMASK = 3, HDF_IMAGE = 0x0800,
              HDF_BITMAP_ON_RIGHT = 0x1000, HDF_BITMAP = 0x2000, HDF_STRING = 0x4000,
              HDF_OWNERDRAW = 0x8000;

constexpr UINT HHT_NOWHERE = 0x1, HHT_ONHEADER = 0x2, HHT_ONDIVIDER = 0x4, HHT_ONDIVOPEN = 0x8,
               HHT_ABOVE = 0x100, HHT_BELOW = 0x200, HHT_TORIGHT = 0x400, HHT_TOLEFT = 0x800;

constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0, HDM_INSERTITEMA = HDM_FIRST + 1,
               HDM_DELETEITEM = HDM_FIRST + 2, HDM_GETITEMA = HDM_FIRST + 3,
               HDM_SETITEMA = HDM_FIRST + 4, HDM_LAYOUT = HDM_FIRST + 5,
               HDM_HITTEST = HDM_FIRST + 6, HDM_GETITEMRECT = HDM_FIRST + 7,
               HDM_SETIMAGELIST = HDM_FIRST + 8, HDM_GETIMAGELIST = HDM_FIRST + 9,
               HDM_INSERTITEMW = HDM_FIRST + 10, HDM_GETITEMW = HDM_FIRST + 11,
               HDM_SETITEMW = HDM_FIRST + 12, HDM_ORDERTOINDEX = HDM_FIRST + 15,
               HDM_GETORDERARRAY = HDM_FIRST + 17, HDM_SETORDERARRAY = HDM_FIRST + 18,
               HDM_SETHOTDIVIDER = HDM_FIRST + 19;
constexpr UINT HDM_INSERTITEM = HDM_INSERTITEMW, HDM_GETITEM = HDM_GETITEMW,
               HDM_SETITEM = HDM_SETITEMW;

constexpr UINT HDN_FIRST = 0u - 300u;
constexpr UINT HDN_ITEMCHANGINGA = HDN_FIRST - 0, HDN_ITEMCHANGEDA = HDN_FIRST - 1,
               HDN_ITEMCLICKA = HDN_FIRST - 2, HDN_DIVIDERDBLCLICKA = HDN_FIRST - 5,
               HDN_BEGINTRACKA = HDN_FIRST - 6, HDN_ENDTRACKA = HDN_FIRST - 7,
               HDN_TRACKA = HDN_FIRST - 8, HDN_BEGINDRAG = HDN_FIRST - 10,
               HDN_ENDDRAG = HDN_FIRST - 11, HDN_ITEMCHANGINGW = HDN_FIRST - 20,
               HDN_ITEMCHANGEDW = HDN_FIRST - 21, HDN_ITEMCLICKW = HDN_FIRST - 22,
               HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25, HDN_BEGINTRACKW = HDN_FIRST - 26,
               HDN_ENDTRACKW = HDN_FIRST - 27, HDN_TRACKW = HDN_FIRST - 28;
constexpr UINT HDN_ITEMCHANGING = HDN_ITEMCHANGINGW, HDN_ITEMCHANGED = HDN_ITEMCHANGEDW,
               HDN_ITEMCLICK = HDN_ITEMCLICKW, HDN_DIVIDERDBLCLICK = HDN_DIVIDERDBLCLICKW,
               HDN_BEGINTRACK = HDN_BEGINTRACKW, HDN_ENDTRACK = HDN_ENDTRACKW,
               HDN_TRACK = HDN_TRACKW;

constexpr UINT ODT_HEADER = 100;

struct HDITEM {
    UINT mask;
    int cxy;
    char* pszText;
    HBITMAP hbm;
    int cchTextMax;
    int fmt;
    LPARAM lParam;
    int iImage;
    int iOrder;
};

struct NMHEADER {
    NMHDR hdr;
    int iItem;
    int iButton;
    HDITEM* pitem;
};

struct HDHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
};

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x, y, cx, cy;
    UINT flags;
};

struct HDLAYOUT {
    RECT* prc;
    WINDOWPOS* pwpos;
};

class CHeaderCtrl : public CWnd {
public:
    CHeaderCtrl();
    ~CHeaderCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int GetItemCount() const;
    // -1 when refused.
    int InsertItem(int pos, HDITEM* item);
    BOOL DeleteItem(int pos);
    BOOL GetItem(int pos, HDITEM* item) const;
    BOOL SetItem(int pos, HDITEM* item);
    BOOL GetItemRect(int pos, RECT* rect) const;
    BOOL GetOrderArray(int* order, int count) const;
    BOOL SetOrderArray(int count, const int* order);
    int OrderToIndex(int order) const;
    int HitTest(HDHITTESTINFO* info) const;
    BOOL Layout(HDLAYOUT* layout);
    // At a display position (0..count); -1 hides it.
    int SetHotDivider(int pos);
    // At a screen point: the position of the item under it.
    int SetHotDivider(POINT screen);
    HIMAGELIST SetImageList(HIMAGELIST list);
    HIMAGELIST GetImageList() const;

    // The mark the default drawing shows between columns, -1 for none.
    int GetHotDivider() const { return m_hot; }

protected:
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    // Sends a header notification to the parent; its answer.
    LRESULT Notify(UINT code, int item, int button, HDITEM* record);

private:
    struct Item {
        int width = 0;
        std::string text;
        int fmt = 0;
        LPARAM data = 0;
        HBITMAP bitmap = nullptr;
        int image = -1;
    };
    LRESULT Message(UINT msg, WPARAM wParam, LPARAM lParam) const;
    static void Take(Item& item, const HDITEM& in);
    int Insert(int pos, const HDITEM* item);
    BOOL Remove(int pos);
    BOOL Read(int pos, HDITEM* item) const;
    BOOL Write(int pos, const HDITEM* item);
    int Hit(HDHITTESTINFO* info) const;
    BOOL ItemRect(int pos, RECT* rect) const;
    int Height() const;
    void MouseDefault(UINT msg, WPARAM flags, POINT point);
    void EndTrack(bool notify);

    std::vector<Item> m_items;
    std::vector<int> m_order;  // display position -> item index
    HIMAGELIST m_images = nullptr;
    int m_hot = -1;
    // The divider being tracked: its item, where the press was, the width then.
    int m_track = -1;
    int m_trackFrom = 0;
    int m_trackWidth = 0;
    int m_pressed = -1;
};
