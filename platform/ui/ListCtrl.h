#pragma once

// CListCtrl: the list view, a window of ours that draws itself through GDI,
// since Qt's item views give neither free icon positions nor the list
// view's rectangles and custom-draw stages. Icon mode keeps every item at
// the position it was given (auto-arrange only with LVS_AUTOARRANGE or
// LVM_ARRANGE); report mode shows rows under a column strip drawn by the
// list. Changes reach the parent as WM_NOTIFY with the list view's records.

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/ImageList.h"
#include "platform/ui/Edit.h"
#include "platform/ui/HeaderCtrl.h"
#include "platform/ui/Wnd.h"

using DWORD_PTR = UINT_PTR;

constexpr DWORD LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3,
                LVS_TYPEMASK = 0x3, LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8,
                LVS_SHAREIMAGELISTS = 0x40, LVS_AUTOARRANGE = 0x100, LVS_EDITLABELS = 0x200,
                LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20, LVS_EX_ONECLICKACTIVATE = 0x40, LVS_EX_INFOTIP = 0x400,
                LVS_EX_BORDERSELECT = 0x8000;

// Compares two items by their data values: negative, zero or positive.
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1, LVM_GETIMAGELIST = LVM_FIRST + 2,
               LVM_SETIMAGELIST = LVM_FIRST + 3, LVM_GETITEMCOUNT = LVM_FIRST + 4,
               LVM_GETITEMA = LVM_FIRST + 5, LVM_SETITEMA = LVM_FIRST + 6,
               LVM_INSERTITEMA = LVM_FIRST + 7, LVM_DELETEITEM = LVM_FIRST + 8,
               LVM_DELETEALLITEMS = LVM_FIRST + 9, LVM_GETNEXTITEM = LVM_FIRST + 12,
               LVM_GETITEMRECT = LVM_FIRST + 14, LVM_SETITEMPOSITION = LVM_FIRST + 15,
               LVM_GETITEMPOSITION = LVM_FIRST + 16, LVM_HITTEST = LVM_FIRST + 18,
               LVM_ENSUREVISIBLE = LVM_FIRST + 19, LVM_SCROLL = LVM_FIRST + 20,
               LVM_REDRAWITEMS = LVM_FIRST + 21, LVM_ARRANGE = LVM_FIRST + 22,
               LVM_EDITLABELA = LVM_FIRST + 23, LVM_GETEDITCONTROL = LVM_FIRST + 24,
               LVM_GETCOLUMNA = LVM_FIRST + 25, LVM_SETCOLUMNA = LVM_FIRST + 26,
               LVM_INSERTCOLUMNA = LVM_FIRST + 27, LVM_DELETECOLUMN = LVM_FIRST + 28,
               LVM_GETCOLUMNWIDTH = LVM_FIRST + 29, LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
               LVM_CREATEDRAGIMAGE = LVM_FIRST + 33, LVM_GETVIEWRECT = LVM_FIRST + 34,
               LVM_SETTEXTCOLOR = LVM_FIRST + 36, LVM_SETTEXTBKCOLOR = LVM_FIRST + 38,
               LVM_GETTOPINDEX = LVM_FIRST + 39, LVM_GETCOUNTPERPAGE = LVM_FIRST + 40,
               LVM_GETORIGIN = LVM_FIRST + 41, LVM_SETITEMSTATE = LVM_FIRST + 43,
               LVM_GETITEMSTATE = LVM_FIRST + 44, LVM_GETITEMTEXTA = LVM_FIRST + 45,
               LVM_SETITEMTEXTA = LVM_FIRST + 46, LVM_SORTITEMS = LVM_FIRST + 48,
               LVM_GETSELECTEDCOUNT = LVM_FIRST + 50, LVM_SETICONSPACING = LVM_FIRST + 53,
               LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54,
               LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55, LVM_GETSUBITEMRECT = LVM_FIRST + 56,
               LVM_SUBITEMHITTEST = LVM_FIRST + 57, LVM_GETSELECTIONMARK = LVM_FIRST + 66,
               LVM_GETHEADER = LVM_FIRST + 31;

constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_CUT = 0x4, LVIS_DROPHILITED = 0x8;
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1;
constexpr int LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2, LVIR_SELECTBOUNDS = 3;
constexpr UINT LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4, LVHT_ONITEM = 0xE,
               LVHT_ABOVE = 0x8, LVHT_BELOW = 0x10;
constexpr UINT LVA_DEFAULT = 0x0;
constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;

constexpr UINT LVN_FIRST = 0u - 100u;
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0, LVN_ITEMCHANGED = LVN_FIRST - 1,
               LVN_INSERTITEM = LVN_FIRST - 2, LVN_DELETEITEM = LVN_FIRST - 3,
               LVN_DELETEALLITEMS = LVN_FIRST - 4, LVN_BEGINLABELEDITA = LVN_FIRST - 5,
               LVN_ENDLABELEDITA = LVN_FIRST - 6, LVN_COLUMNCLICK = LVN_FIRST - 8,
               LVN_BEGINDRAG = LVN_FIRST - 9, LVN_BEGINRDRAG = LVN_FIRST - 11,
               LVN_ITEMACTIVATE = LVN_FIRST - 14, LVN_KEYDOWN = LVN_FIRST - 55,
               LVN_GETINFOTIPA = LVN_FIRST - 57;
constexpr UINT LVN_GETINFOTIP = LVN_GETINFOTIPA;
constexpr UINT LVN_BEGINLABELEDIT = LVN_BEGINLABELEDITA, LVN_ENDLABELEDIT = LVN_ENDLABELEDITA;
constexpr UINT NM_CLICK = 0u - 2u, NM_DBLCLK = 0u - 3u, NM_RCLICK = 0u - 5u, NM_SETFOCUS = 0u - 7u,
               NM_KILLFOCUS = 0u - 8u, NM_CUSTOMDRAW = 0u - 12u;

constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_ITEM = 0x10000,
                CDDS_SUBITEM = 0x20000, CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT,
                CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4,
                  CDRF_NOTIFYPOSTPAINT = 0x10, CDRF_NOTIFYITEMDRAW = 0x20,
                  CDRF_NOTIFYSUBITEMDRAW = 0x20;
constexpr UINT CDIS_SELECTED = 0x1, CDIS_FOCUS = 0x10;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;

// Text is UTF-8; the 8-bit forms of the records are the only ones.
struct LVITEM {
    UINT mask;
    int iItem, iSubItem;
    UINT state, stateMask;
    char* pszText;
    int cchTextMax, iImage;
    LPARAM lParam;
    int iIndent;
};
struct LVCOLUMN {
    UINT mask;
    int fmt, cx;
    char* pszText;
    int cchTextMax, iSubItem;
};
struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem, iSubItem;
};
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem, iSubItem;
    UINT uNewState, uOldState, uChanged;
    POINT ptAction;
    LPARAM lParam;
};
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};
// With LVS_EX_INFOTIP, asked for the tip of the item under the pointer;
// pszText holds cchTextMax bytes, the item's own text first.
struct NMLVGETINFOTIP {
    NMHDR hdr;
    DWORD dwFlags;
    char* pszText;
    int cchTextMax;
    int iItem, iSubItem;
    LPARAM lParam;
};
struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem, iSubItem;
    UINT uNewState, uOldState, uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
struct NMCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;
    DWORD_PTR dwItemSpec;
    UINT uItemState;
    LPARAM lItemlParam;
};
struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText, clrTextBk;
    int iSubItem;
};

class CListCtrl : public CWnd {
public:
    CListCtrl();
    ~CListCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The usual wrappers; each sends its LVM_ message.
    int GetItemCount();
    int InsertItem(const LVITEM* item);
    int InsertItem(int index, const char* text, int image = -1);
    BOOL SetItem(const LVITEM* item);
    BOOL GetItem(LVITEM* item);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    BOOL SetItemText(int index, int sub, const char* text);
    std::string GetItemText(int index, int sub);
    BOOL SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index);
    BOOL SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask);
    int GetNextItem(int index, int flags);
    UINT GetSelectedCount();
    BOOL GetItemRect(int index, RECT* rect, UINT code);
    BOOL GetSubItemRect(int index, int sub, int code, RECT* rect);
    BOOL SetItemPosition(int index, POINT pt);
    BOOL GetItemPosition(int index, POINT* pt);
    int HitTest(LVHITTESTINFO* info);
    int HitTest(POINT pt, UINT* flags = nullptr);
    int SubItemHitTest(LVHITTESTINFO* info);
    BOOL EnsureVisible(int index, BOOL partialOk);
    BOOL Scroll(SIZE size);
    int GetTopIndex();
    // Icon views: the bounds of all items, in client coordinates.
    BOOL GetViewRect(RECT* rect);
    BOOL GetOrigin(POINT* pt);
    int GetSelectionMark();
    // The column header, there from the first column on. It keeps the
    // columns' count, widths and rectangles; the strip on screen is drawn by
    // the list itself, so the list's own header window stays hidden.
    CHeaderCtrl* GetHeaderCtrl();
    // Makes header (not owned; created here unless it exists) the list's
    // column header in place of its own: a visible child over the strip in
    // report view that draws the columns itself. Its width changes and
    // clicks reach the list as the strip's would. FALSE when the list or
    // the header window cannot be had.
    BOOL SetHeaderCtrl(CHeaderCtrl* header);
    int GetCountPerPage();
    BOOL Arrange(UINT code);
    HIMAGELIST SetImageList(HIMAGELIST list, int which);
    HIMAGELIST GetImageList(int which);
    int InsertColumn(int index, const char* heading, int format = LVCFMT_LEFT, int width = -1);
    BOOL DeleteColumn(int index);
    int GetColumnWidth(int index);
    BOOL SetColumnWidth(int index, int width);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle();
    CEdit* EditLabel(int index);
    CEdit* GetEditControl();
    BOOL RedrawItems(int first, int last);
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
    // The item as drawn, in an image list of its bounds' size that the
    // caller destroys; its bounds' top-left corner in *corner.
    HIMAGELIST CreateDragImage(int index, POINT* corner);
    // Height of the column strip at the top in report mode, 0 otherwise.
    int HeaderHeight() const;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(HDC dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    void OnHScroll(UINT code, UINT pos, CWnd* bar) override;
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    UINT OnGetDlgCode() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    struct Item;
    struct Column {
        std::string text;
        int fmt = LVCFMT_LEFT, cx = 0;
    };
    class LabelEdit;
    friend class LabelEdit;

    DWORD View() const { return GetStyle() & LVS_TYPEMASK; }
    bool Valid(int index) const;
    int Insert(const LVITEM& item);
    BOOL Set(const LVITEM& item);
    BOOL Get(LVITEM* item) const;
    bool Delete(int index);
    void DeleteAll();
    bool ChangeState(int index, UINT state, UINT mask);
    int NextItem(int index, int flags) const;
    bool ItemRect(int index, int code, RECT* rect) const;
    bool SubRect(int index, int sub, int code, RECT* rect) const;
    int Hit(LVHITTESTINFO* info, bool sub) const;
    void Visible(int index);
    void ScrollBy(int dx, int dy);
    void UpdateScrollBars();
    bool m_rescrolling = false;  // UpdateScrollBars measuring again
    void SyncHeader();
    void ArrangeAll();
    void UpdateInfoTip(POINT point);
    POINT SlotOf(int index) const;
    SIZE Spacing() const;
    int RowHeight() const;
    int LineHeight() const;
    RECT ViewRect() const;
    LRESULT Notify(UINT code, NMHDR* hdr);
    LRESULT NotifyItem(UINT code, int index, int sub, UINT newState, UINT oldState, UINT changed,
                       POINT pt);
    void DrawItem(HDC dc, int index, LRESULT prepaint);
    void DrawCell(HDC dc, int index, int sub, COLORREF text, COLORREF back);
    void SelectOnly(int index);
    void Focus(int index);
    void KeyMove(int to, bool shift, bool ctrl);
    int Neighbour(int from, UINT key) const;
    void Click(UINT flags, POINT point, bool right);
    CEdit* StartEdit(int index);
    void EndEdit(bool commit);
    HFONT Font() const;
    HIMAGELIST DragImage(int index, POINT* corner);

    std::vector<Item> m_items;
    std::vector<Column> m_columns;
    HIMAGELIST m_normal = nullptr;
    HIMAGELIST m_small = nullptr;
    DWORD m_exStyle = 0;
    SIZE m_spacing{0, 0};
    POINT m_origin{0, 0};  // scrolled: icon mode pixels, report x pixels and y rows
    COLORREF m_bk = CLR_DEFAULT, m_text = CLR_DEFAULT, m_textBk = CLR_DEFAULT;
    int m_anchor = -1;
    bool m_pressed = false;
    bool m_dragSent = false;
    int m_pressItem = -1;
    POINT m_pressPt{0, 0};
    LabelEdit* m_edit = nullptr;
    std::vector<LabelEdit*> m_retired;  // ended editors, deleted once their handlers returned
    mutable HFONT m_measured = nullptr;
    mutable int m_lineHeight = 0;
    int m_editItem = -1;
    CHeaderCtrl* Header() const;
    std::unique_ptr<CHeaderCtrl> m_ownHeader;
    // The header in use, by its handle too: an owner's may go first.
    CHeaderCtrl* m_header = nullptr;
    HWND m_headerHwnd = nullptr;
};
