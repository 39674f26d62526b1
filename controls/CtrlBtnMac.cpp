/*
 * Draws owner-drawn push buttons, check boxes and radio buttons stroke by stroke, and runs the
 * mouse and keyboard handling of the latter two. UpdateColors fills a palette and CreatePens makes
 * pens from it, so they run in that order in the constructors and after a system colour change.
 * Input handlers alter m_pressed and m_check and then ask for a repaint; DrawItem reads that state
 * and composes face, content, focus rectangle and glyph in a memory bitmap. Radio buttons also
 * walk their dialog group through the parent, to clear the other members or find the checked one.
 */
#include "controls/CtrlBtnMac.h"

#include <algorithm>
#include <initializer_list>

#include "platform/gdi/TextLayout.h"
#include "platform/ui/Accessible.h"
#include "platform/ui/SysColor.h"

// Joins the points with straight lines and puts the old pen back. LineTo leaves out its end pixel,
// so the last point of a list lies one step past the last pixel painted: {0, 0} to {3, 0} paints x
// = 0, 1 and 2. An inner point is still painted, because the next line starts on it. A null pen,
// such as a slot CreatePens left empty, draws nothing.
void CCtrlBtnMac::Stroke(HDC dc, HPEN pen, std::initializer_list<POINT> points) {
    if (!pen || points.size() == 0)
        return;
    HGDIOBJ old = SelectObject(dc, pen);
    auto p = points.begin();
    MoveToEx(dc, p->x, p->y, nullptr);
    for (++p; p != points.end(); ++p)
        LineTo(dc, p->x, p->y);
    SelectObject(dc, old);
}

namespace {

void Pixels(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
    for (const POINT& p : points)
        SetPixel(dc, p.x, p.y, colour);
}

COLORREF Inverse(COLORREF c) {
    return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

// Averages each channel with integer division, so halves round down: 192 and 129 give 160.
COLORREF Mean(COLORREF a, COLORREF b) {
    return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2,
               (GetBValue(a) + GetBValue(b)) / 2);
}

// A brush of a 2 x 2 checkerboard: a where x + y is even, b elsewhere.
HBRUSH DitherBrush(COLORREF a, COLORREF b) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetPixel(dc, 0, 0, a);
    SetPixel(dc, 1, 1, a);
    SetPixel(dc, 1, 0, b);
    SetPixel(dc, 0, 1, b);
    SelectObject(dc, old);
    DeleteDC(dc);
    // The brush keeps its own copy of the pattern, so the bitmap can go at once and the caller has
    // only the brush to delete.
    HBRUSH brush = CreatePatternBrush(bitmap);
    DeleteObject(bitmap);
    return brush;
}

// A pen and brush selected for one figure and put back after it.
class Selected {
public:
    // A pen or brush must not be deleted while it is selected. Callers therefore end this object's
    // scope, often with a pair of inner braces, before they call DeleteObject.
    Selected(HDC dc, HPEN pen, HBRUSH brush) : m_dc(dc) {
        m_oldPen = SelectObject(dc, pen);
        m_oldBrush = SelectObject(dc, brush);
    }
    ~Selected() {
        SelectObject(m_dc, m_oldPen);
        SelectObject(m_dc, m_oldBrush);
    }

private:
    HDC m_dc;
    HGDIOBJ m_oldPen, m_oldBrush;
};

}  // namespace

// Adds in int and clamps before narrowing to BYTE; without the clamp 230 + 51 = 281 would wrap
// round to 25. DarkenColor mirrors this and stops at 0.
COLORREF LightenColor(COLORREF c, int n) {
    auto up = [n](int v) { return BYTE(std::min(255, v + n)); };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
}

COLORREF DarkenColor(COLORREF c, int n) {
    auto down = [n](int v) { return BYTE(std::max(0, v - n)); };
    return RGB(down(GetRValue(c)), down(GetGValue(c)), down(GetBValue(c)));
}

// Works with the kind the member starts with. A derived constructor that sets another kind has to
// make both calls again, since the palette and the set of pens depend on it.
CCtrlBtnMac::CCtrlBtnMac() {
    UpdateColors();
    CreatePens();
}

CCtrlBtnMac::~CCtrlBtnMac() {
    DeletePens();
}

void CCtrlBtnMac::UpdateColors() {
    if (m_kind == BTNMAC_MORE) {
        m_colors[DARK_SHADOW] = GetSysColor(COLOR_WINDOWFRAME);
        m_colors[SHADOW] = GetSysColor(COLOR_BTNSHADOW);
        // Both shades are worked out from the FACE already in the palette. This branch does not
        // set it, so it needs its value beforehand.
        m_colors[LIGHT] = LightenColor(m_colors[FACE], 51);
        m_colors[FACE_SHADOW] = DarkenColor(m_colors[FACE], 51);
        return;
    }
    m_colors[HIGHLIGHT] = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_colors[LIGHT] = GetSysColor(COLOR_3DLIGHT);
    m_colors[FACE] = GetSysColor(COLOR_BTNFACE);
    m_colors[SHADOW] = GetSysColor(COLOR_BTNSHADOW);
    m_colors[DARK_SHADOW] = GetSysColor(COLOR_3DDKSHADOW);
    // The in-between shades come last because they are derived from entries filled just above: a
    // face of 192 and a shadow of 128 give a FACE_SHADOW of 160.
    m_colors[FACE_SHADOW] = Mean(m_colors[FACE], m_colors[SHADOW]);
    m_colors[SHADOW_DARK] = Mean(m_colors[SHADOW], m_colors[DARK_SHADOW]);
}

// Each slot is nulled after its pen is deleted, so a later call, from CreatePens or the
// destructor, does not delete the same handle twice.
void CCtrlBtnMac::DeletePens() {
    for (HPEN& pen : m_pens) {
        if (pen)
            DeleteObject(pen);
        pen = nullptr;
    }
}

// A pen keeps the colour it was made with, so a change to m_colors reaches the strokes only after
// this call. The old pens are deleted first, which makes it fit to be called repeatedly.
void CCtrlBtnMac::CreatePens() {
    DeletePens();
    for (Colour c : {FACE, LIGHT, FACE_SHADOW, SHADOW, DARK_SHADOW})
        m_pens[c] = CreatePen(PS_SOLID, 1, m_colors[c]);
    // The more/less drawing uses neither of these.
    if (m_kind != BTNMAC_MORE)
        for (Colour c : {HIGHLIGHT, SHADOW_DARK})
            m_pens[c] = CreatePen(PS_SOLID, 1, m_colors[c]);
}

// With the owner-draw style the system button leaves its painting to DrawItem. It keeps no check
// state of its own either, which is why m_check holds it.
void CCtrlBtnMac::PreSubclassWindow() {
    ModifyStyle(0, BS_OWNERDRAW);
}

void CCtrlBtnMac::OnSysColorChange() {
    // Default handling goes first, then the colours, then the pens, which are built from those
    // colours.
    Default();
    UpdateColors();
    CreatePens();
    Invalidate();
}

void CCtrlBtnMac::OnLButtonDblClk(UINT, POINT point) {
    // A double click counts as a second press.
    SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(point.x, point.y));
}

// Code that sends button messages and code that calls the methods must see one state, so both
// check messages end at m_check. Going through SetCheck also gives BM_SETCHECK the repaint and the
// accessibility event.
LRESULT CCtrlBtnMac::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == BM_GETCHECK)
        return m_check;
    if (msg == BM_SETCHECK) {
        SetCheck(int(wParam));
        return 0;
    }
    return CButton::WindowProc(msg, wParam, lParam);
}

// The dialog manager uses this answer when it handles navigation and the default button. The last
// case says whether the button is the default at this moment, so the answer changes as that mark
// moves.
UINT CCtrlBtnMac::OnGetDlgCode() {
    switch (m_kind) {
        case BTNMAC_CHECK:
            return DLGC_BUTTON;
        case BTNMAC_RADIO:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        default:
            return DLGC_BUTTON | (IsDefault() ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
}

// Returns the state before the call: 0 is clear, 1 checked and 2 mixed. A push button holds no
// check and gets 0 back. Setting the state it already has neither repaints nor raises the event,
// so UncheckGroup can call this on each radio button without flicker.
int CCtrlBtnMac::SetCheck(int state) {
    if (m_kind == BTNMAC_PUSH)
        return 0;
    const int old = m_check;
    m_check = state;
    if (state != old) {
        if (GetStyle() & BS_PUSHLIKE)
            RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
        else
            InvalidateGlyph();
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, GetSafeHwnd(), OBJID_CLIENT, CHILDID_SELF);
    }
    return old;
}

long CCtrlBtnMac::GetAccessibleRole(long element) {
    if (element == CHILDID_SELF && m_kind == BTNMAC_CHECK)
        return ROLE_SYSTEM_CHECKBUTTON;
    if (element == CHILDID_SELF && m_kind == BTNMAC_RADIO)
        return ROLE_SYSTEM_RADIOBUTTON;
    return CButton::GetAccessibleRole(element);
}

// For check boxes and radio buttons the bits come from m_check and m_pressed; other kinds and
// child elements keep the base answer.
DWORD CCtrlBtnMac::GetAccessibleState(long element) {
    DWORD state = CButton::GetAccessibleState(element);
    if (element != CHILDID_SELF || (m_kind != BTNMAC_CHECK && m_kind != BTNMAC_RADIO))
        return state;
    if (m_check == 1)
        state |= STATE_SYSTEM_CHECKED;
    else if (m_check == 2)
        state |= STATE_SYSTEM_MIXED;
    if (m_pressed)
        state |= STATE_SYSTEM_PRESSED;
    return state;
}

void CCtrlBtnMac::SetIcon(HICON icon) {
    m_icon = icon;
    m_bitmap = nullptr;
    ICONINFO info{};
    // An icon's hotspot is its centre, so doubling it gives the size: 16, 16 means 32 by 32.
    // GetIconInfo also creates two bitmaps that the caller must delete. The icon itself is kept by
    // handle and not destroyed here, so it has to live as long as the button shows it.
    if (icon && GetIconInfo(icon, &info)) {
        m_imageWidth = int(info.xHotspot) * 2;
        m_imageHeight = int(info.yHotspot) * 2;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void CCtrlBtnMac::SetBitmap(HBITMAP bitmap) {
    m_bitmap = bitmap;
    if (bitmap) {
        m_imageWidth = bitmap->width();
        m_imageHeight = bitmap->height();
    }
    RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

void CCtrlBtnMac::SetSwatchColor(COLORREF colour) {
    m_swatch = colour;
    RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

// Gives the area that is both drawn and invalidated for the glyph. A check box gets 14 columns
// although its frame takes 12, because the tick runs past the frame on the right; a radio button
// gets 12. Without a vertical style the glyph is centred and lifted by one: a height of 20 gives
// (20 - 12) / 2 - 1 = 3, so rows 3 to 14. The centring leaves out r.top, so it relies on a
// rectangle that starts at 0, as a client area does.
RECT CCtrlBtnMac::GetGlyphRect(const RECT& r, DWORD style) const {
    const bool check = m_kind == BTNMAC_CHECK;
    RECT g{};
    if (style & BS_LEFTTEXT) {
        g.left = r.right - (check ? 14 : 12);
        g.right = r.right;
    } else {
        g.left = r.left + (check ? 0 : 1);
        g.right = r.left + (check ? 14 : 13);
    }
    if (style & BS_TOP)
        g.top = r.top + 1;
    else if (style & BS_BOTTOM)
        g.top = r.bottom - 15;
    else
        g.top = ((r.bottom - r.top - 12) >> 1) - 1;
    g.bottom = g.top + 12;
    return g;
}

void CCtrlBtnMac::InvalidateGlyph() {
    RECT client;
    GetClientRect(&client);
    const RECT glyph = GetGlyphRect(client, GetStyle());
    InvalidateRect(&glyph, TRUE);
}

// A push-like button shows its state across the whole face and is redrawn at once. The others show
// it in the glyph alone, so only that part is invalidated.
void CCtrlBtnMac::Refresh() {
    if (GetStyle() & BS_PUSHLIKE)
        RedrawWindow(nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    else
        InvalidateGlyph();
}

void CCtrlBtnMac::DrawItem(DRAWITEMSTRUCT* item) {
    const RECT r = item->rcItem;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return;
    const DWORD style = GetStyle();
    const UINT state = item->itemState;
    // Drawing into a bitmap and copying it once keeps half-finished faces off the screen. The
    // order below matters: the face lies under the content, and the content's box decides where
    // the focus frame goes.
    HDC mem = CreateCompatibleDC(item->hDC);
    HBITMAP bitmap = CreateCompatibleBitmap(item->hDC, w, h);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    const int saved = SaveDC(mem);
    SelectObject(mem, GetStockObject(NULL_BRUSH));
    // A caption without a colour of its own is in the button text colour
    // (a new DC's black, in the classic scheme), so it reads on any face.
    SetTextColor(mem, GetSysColor(COLOR_BTNTEXT));

    COLORREF background = m_colors[FACE];
    // Unless the button has its own background, it takes the parent's, so the rounded corners and
    // the space around a glyph blend in. FACE remains the fallback when there is no parent or no
    // DC.
    if (!m_ownBkgnd)
        if (CWnd* parent = GetParent())
            if (HDC pdc = parent->GetDC()) {
                background = GetBkColor(pdc);
                parent->ReleaseDC(pdc);
            }
    FillSolidRect(mem, r, background);

    if (m_kind == BTNMAC_PUSH)
        DrawPushFace(mem, r, style, state);
    else if ((m_kind == BTNMAC_CHECK || m_kind == BTNMAC_RADIO) && (style & BS_PUSHLIKE))
        DrawPushLikeFace(mem, r, style, state);

    const bool glyphed =
        (m_kind == BTNMAC_CHECK || m_kind == BTNMAC_RADIO) && !(style & BS_PUSHLIKE);
    RECT content = r;
    bool image = false;
    // A swatch goes before an image and an image before the caption; COLORREF(-1) stands for no
    // swatch. DrawImage and DrawCaption both hand back the box they used, for the focus frame
    // below.
    if (m_swatch != COLORREF(-1)) {
        FillSolidRect(mem, RECT{r.left + 5, r.top + 5, r.right - 5, r.bottom - 5}, m_swatch);
    } else if (m_icon || m_bitmap) {
        content = DrawImage(mem, r, style, state);
        image = true;
    } else {
        DrawCaption(mem, &content, GetWindowText(), style, state);
    }

    if (state & ODS_FOCUS) {
        RECT focus{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        // Beside a glyph the frame hugs the content from one pixel outside and is then cut to the
        // button, so a long caption cannot push it past the edge. Other faces keep the fixed inset
        // of 4.
        if (glyphed) {
            focus = image ? RECT{content.left - 1, content.top - 1, content.right + 1,
                                 content.bottom + 1}
                          : RECT{content.left - 1, content.top - 1, content.right + 1,
                                 content.bottom + 2};
            focus = RECT{std::max(focus.left, r.left), std::max(focus.top, r.top),
                         std::min(focus.right, r.right), std::min(focus.bottom, r.bottom)};
        }
        DrawFocusRect(mem, &focus);
    }

    if (glyphed) {
        const RECT glyph = GetGlyphRect(r, style);
        if (m_kind == BTNMAC_CHECK)
            DrawCheckGlyph(mem, glyph, style, state);
        else
            DrawRadioGlyph(mem, glyph, style, state);
    }

    BitBlt(item->hDC, r.left, r.top, w, h, mem, 0, 0, SRCCOPY);
    // This undoes the brush, text colour and other settings made since SaveDC. The bitmap was
    // selected before that, so it has to be taken out separately before it can be deleted.
    RestoreDC(mem, saved);
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

void CCtrlBtnMac::DrawPushFace(HDC dc, const RECT& r, DWORD style, UINT state) {
    const bool disabled = state & ODS_DISABLED;
    const bool selected = state & ODS_SELECTED;
    if (style & BS_FLAT) {
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        HBRUSH brush = CreateSolidBrush(selected ? Inverse(window) : window);
        const COLORREF outline = disabled                 ? m_colors[SHADOW]
                                 : (m_check || m_pressed) ? window
                                                          : Inverse(window);
        HPEN pen = CreatePen(PS_SOLID, 1, outline);
        {
            Selected s(dc, pen, brush);
            RoundRect(dc, r.left, r.top, r.right, r.bottom, 6, 6);
        }
        DeleteObject(pen);
        DeleteObject(brush);
        return;
    }
    HBRUSH brush = CreateSolidBrush(selected ? m_colors[FACE_SHADOW] : m_colors[FACE]);
    // The frame stays null for a disabled button, because that one borrows a pen from m_pens,
    // which must not be deleted here. The bevel functions outline with whatever pen and brush are
    // selected, so the Selected object has to be alive while they run.
    HPEN frame = disabled ? nullptr : CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    {
        Selected s(dc, disabled ? Pen(SHADOW) : frame, brush);
        if (disabled)
            RoundRect(dc, r.left, r.top, r.right, r.bottom, 6, 6);
        else if (selected)
            DrawSunkenBevel(dc, r);
        else
            DrawRaisedBevel(dc, r);
    }
    if (frame)
        DeleteObject(frame);
    DeleteObject(brush);
}

// Three looks in order of precedence: held down, checked, plain. The raised style shows them as
// solid FACE_SHADOW, a DitherBrush pattern and solid FACE. The flat style keeps the pattern for
// the held look and fills with the inverse window colour when checked. Each branch makes its own
// pen and brush, which are deleted after Selected has put the old ones back.
void CCtrlBtnMac::DrawPushLikeFace(HDC dc, const RECT& r, DWORD, UINT state) {
    const DWORD style = GetStyle();
    const bool disabled = state & ODS_DISABLED;
    const bool checked = m_check != 0;
    HBRUSH brush = nullptr;
    HPEN pen = nullptr;
    if (style & BS_FLAT) {
        const COLORREF w = GetSysColor(COLOR_WINDOW), wi = Inverse(w);
        brush = m_pressed ? DitherBrush(w, wi) : CreateSolidBrush(checked ? wi : w);
        pen = CreatePen(PS_SOLID, 1,
                        disabled                 ? m_colors[SHADOW_DARK]
                        : (checked || m_pressed) ? w
                                                 : wi);
        {
            Selected s(dc, pen, brush);
            RoundRect(dc, r.left, r.top, r.right, r.bottom, 6, 6);
        }
    } else {
        brush = m_pressed ? CreateSolidBrush(m_colors[FACE_SHADOW])
                : checked ? DitherBrush(m_colors[HIGHLIGHT], m_colors[FACE])
                          : CreateSolidBrush(m_colors[FACE]);
        pen = CreatePen(PS_SOLID, 1, disabled ? m_colors[SHADOW] : GetSysColor(COLOR_WINDOWFRAME));
        Selected s(dc, pen, brush);
        if (disabled)
            RoundRect(dc, r.left, r.top, r.right, r.bottom, 6, 6);
        else if (m_pressed || checked)
            DrawSunkenBevel(dc, r);
        else
            DrawRaisedBevel(dc, r);
    }
    DeleteObject(pen);
    DeleteObject(brush);
}

// Recolours two outline pixels at each rounded corner with the shade between SHADOW and
// DARK_SHADOW, which softens the curve. On a button 20 wide the top row gets x = 2 and x = 17. It
// has to follow the RoundRect that draws the outline, or the outline would cover it.
void CCtrlBtnMac::DrawCornerPixels(HDC dc, const RECT& r) {
    const LONG l = r.left, t = r.top, rt = r.right, b = r.bottom;
    Pixels(dc, m_colors[SHADOW_DARK],
           {{l, t + 2},
            {l + 2, t},
            {rt - 3, t},
            {rt - 1, t + 2},
            {rt - 1, b - 3},
            {rt - 3, b - 1},
            {l + 2, b - 1},
            {l, b - 3}});
}

// Lit from the top left: HIGHLIGHT runs along the left and top, FACE_SHADOW along the bottom and
// right, and SHADOW one pixel further out. RoundRect must come first, because its fill covers the
// whole interior.
void CCtrlBtnMac::DrawRaisedBevel(HDC dc, const RECT& rc) {
    const LONG l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
    RoundRect(dc, l, t, r, b, 6, 6);
    Stroke(dc, Pen(HIGHLIGHT), {{l + 2, b - 4}, {l + 2, t + 2}, {r - 3, t + 2}});
    Pixels(dc, m_colors[HIGHLIGHT], {{l + 3, t + 3}});
    Stroke(dc, Pen(FACE_SHADOW),
           {{l + 3, b - 3}, {r - 4, b - 3}, {r - 4, b - 4}, {r - 3, b - 4}, {r - 3, t + 2}});
    Stroke(dc, Pen(SHADOW),
           {{l + 3, b - 2}, {r - 3, b - 2}, {r - 3, b - 3}, {r - 2, b - 3}, {r - 2, t + 2}});
    DrawCornerPixels(dc, rc);
    Pixels(dc, m_colors[FACE_SHADOW],
           {{l + 1, t + 2},
            {l + 2, t + 1},
            {r - 3, t + 1},
            {r - 2, t + 2},
            {l + 2, b - 2},
            {l + 1, b - 3}});
}

void CCtrlBtnMac::DrawSunkenBevel(HDC dc, const RECT& rc) {
    const LONG l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
    // One of the two holds for each face that gets here: a push button or a held one is pushed,
    // and one that is checked but not held is lit. Pushed takes the darker pair, SHADOW_DARK and
    // SHADOW, at the top left. Lit takes SHADOW and FACE_SHADOW there, and HIGHLIGHT and LIGHT in
    // place of LIGHT and FACE at the bottom right.
    const bool pushed = m_kind == BTNMAC_PUSH || m_pressed;
    const bool lit = m_kind != BTNMAC_PUSH && m_check && !m_pressed;
    RoundRect(dc, l, t, r, b, 6, 6);
    Stroke(dc, pushed ? Pen(SHADOW_DARK) : Pen(SHADOW),
           {{l + 1, b - 4}, {l + 1, t + 2}, {l + 2, t + 2}, {l + 2, t + 1}, {r - 3, t + 1}});
    Stroke(dc, pushed ? Pen(SHADOW) : Pen(FACE_SHADOW),
           {{l + 2, b - 4}, {l + 2, t + 3}, {l + 3, t + 3}, {l + 3, t + 2}, {r - 3, t + 2}});
    Stroke(dc, lit ? Pen(HIGHLIGHT) : Pen(LIGHT),
           {{l + 3, b - 2}, {r - 4, b - 2}, {r - 2, b - 4}, {r - 2, t + 2}});
    Stroke(dc, lit ? Pen(LIGHT) : Pen(FACE),
           {{l + 3, b - 3}, {r - 4, b - 3}, {r - 4, b - 4}, {r - 3, b - 4}, {r - 3, t + 2}});
    Pixels(dc, pushed ? m_colors[FACE] : m_colors[LIGHT], {{r - 2, t + 2}, {l + 2, b - 2}});
    Pixels(dc, m_colors[SHADOW], {{r - 3, t + 1}, {l + 1, b - 3}});
    DrawCornerPixels(dc, rc);
}

// Returns the font that was in the DC, for the caller to put back. The bold pointer is filled only
// when a bold copy could be made; the caller then deletes that copy, after deselecting it. If the
// font cannot be read, the normal one is used.
HFONT CCtrlBtnMac::SelectCaptionFont(HDC dc, HFONT* bold) {
    HFONT font = GetFont();
    *bold = nullptr;
    if (m_bold) {
        LOGFONT lf{};
        if (GetObject(font, sizeof lf, &lf)) {
            lf.lfWeight = FW_BOLD;
            *bold = CreateFontIndirect(&lf);
        }
    }
    return static_cast<HFONT>(SelectObject(dc, *bold ? *bold : font));
}

void CCtrlBtnMac::DrawCaption(HDC dc, RECT* rect, const std::string& text, DWORD style,
                              UINT state) {
    HFONT bold = nullptr;
    HGDIOBJ oldFont = SelectCaptionFont(dc, &bold);
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    const LONG w = size.cx, h = size.cy;
    // The incoming rectangle is the whole button; on return it has become the caption's box. The
    // original is kept here because the positions below are worked out from it.
    const RECT in = *rect;
    RECT box{};
    const bool pushLike = m_kind == BTNMAC_PUSH || (style & BS_PUSHLIKE);
    // On a face without a glyph the caption sits 5 pixels from the side it is aligned to, or in
    // the middle: 40 wide in a button of 100 starts at (100 - 40) / 2 = 30.
    if (pushLike) {
        box.left = (style & BS_LEFT)    ? in.left + 5
                   : (style & BS_RIGHT) ? in.right - w - 5
                                        : (in.right - in.left - w) >> 1;
        box.right = box.left + w;
        const int topInset = m_kind == BTNMAC_RADIO ? 4 : 5;
        box.top = (style & BS_TOP)      ? in.top + topInset
                  : (style & BS_BOTTOM) ? in.bottom - h - 5
                                        : (in.bottom - in.top - h) >> 1;
        box.bottom = box.top + h;
    } else {
        // Starting at 17 clears the 14 columns of a check box glyph. With BS_LEFTTEXT the glyph is
        // on the right, so the text may start at 2. Aligned right in a width of 100, a caption of
        // 40 then gets the box 38 to 80, while the check box glyph begins at 86.
        const bool leftText = style & BS_LEFTTEXT;
        if ((style & BS_LEFT) || !(style & BS_RIGHT))
            box.left = leftText ? 2 : 17;
        else
            box.left = leftText ? in.right - w - 22 : in.right - w - 5;
        box.right = box.left + w + (leftText ? 2 : 0);
        if (style & BS_TOP)
            box.top = in.top;
        else if (style & BS_BOTTOM)
            box.top = in.bottom - h - 3;
        else
            box.top = ((in.bottom - in.top - h) >> 1) - 1;
        box.bottom = box.top + h;
    }

    const bool disabled = state & ODS_DISABLED;
    // Later choices override earlier ones: first the held colour, then SHADOW for a mixed
    // push-like check box, and finally SHADOW for a disabled button or else the button's own text
    // colour. That own colour counts only when it is not negative as a LONG, so COLORREF(-1) means
    // none.
    if ((m_kind == BTNMAC_PUSH && (state & ODS_SELECTED)) ||
        ((style & BS_PUSHLIKE) && (m_pressed || ((style & BS_FLAT) && m_check))))
        SetTextColor(dc, m_colors[HIGHLIGHT]);
    if ((style & BS_PUSHLIKE) && m_kind == BTNMAC_CHECK && m_check == 2)
        SetTextColor(dc, m_colors[SHADOW]);
    SetBkMode(dc, TRANSPARENT);
    if (disabled)
        SetTextColor(dc, m_colors[SHADOW]);
    else if (LONG(m_textColor) >= 0)
        SetTextColor(dc, m_textColor);
    DrawText(dc, text.c_str(), int(text.size()), &box, DT_CENTER);
    SelectObject(dc, oldFont);
    if (bold)
        DeleteObject(bold);
    *rect = box;
}

RECT CCtrlBtnMac::DrawImage(HDC dc, const RECT& r, DWORD style, UINT state) {
    const int iw = m_imageWidth, ih = m_imageHeight;
    const bool pushLike = m_kind == BTNMAC_PUSH || (style & BS_PUSHLIKE);
    RECT box{};
    if (pushLike)
        box.left = (style & BS_LEFT)    ? r.left + 5
                   : (style & BS_RIGHT) ? r.right - iw - 5
                                        : (r.right - iw - r.left) >> 1;
    else if ((style & BS_LEFT) || !(style & BS_RIGHT))
        box.left = (style & BS_LEFTTEXT) ? 2 : 17;
    else
        box.left = (style & BS_LEFTTEXT) ? r.right - iw - 19 : r.right - iw - 2;
    box.right = box.left + iw;
    const int inset = pushLike ? 4 : 1;
    box.top = (style & BS_TOP)      ? r.top + inset
              : (style & BS_BOTTOM) ? r.bottom - ih - inset
                                    : (r.bottom - ih - r.top) >> 1;
    box.bottom = box.top + ih;
    // The frame is drawn one pixel outside the image, so an image aligned to an edge first moves
    // one pixel inwards. On a left-aligned push face the image goes from 5 to 6 and the frame
    // lands on 5, where the bare image would have begun.
    if (m_imageFrame == 1 || m_imageFrame == 2) {
        int dx = 0, dy = 0;
        if (pushLike)
            dx = (style & BS_LEFT) ? 1 : (style & BS_RIGHT) ? -1 : 0;
        dy = (style & BS_TOP) ? 1 : (style & BS_BOTTOM) ? -1 : 0;
        box = RECT{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
    }
    const UINT disabled = (state & ODS_DISABLED) ? DSS_DISABLED : DSS_NORMAL;
    if (m_icon)
        DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_icon), 0, box.left, box.top, iw,
                  ih, DST_ICON | disabled);
    else
        DrawState(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_bitmap), 0, box.left, box.top,
                  iw, ih, DST_BITMAP | disabled);
    if (m_imageFrame == 1 || m_imageFrame == 2) {
        // Frame 1 has its light edge at the top left and looks raised; frame 2 swaps the colours
        // and looks sunken. The returned box includes the frame, so the focus rectangle goes round
        // both.
        box = RECT{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
        const COLORREF a = m_colors[HIGHLIGHT], b = m_colors[SHADOW];
        Draw3dRect(dc, box, m_imageFrame == 1 ? a : b, m_imageFrame == 1 ? b : a);
    }
    return box;
}

void CCtrlBtnMac::DrawCheckGlyph(HDC dc, RECT glyph, DWORD style, UINT state) {
    // The frame leaves the last two columns of the glyph to the tip of the tick. With l = 0 it
    // covers columns 0 to 11, while the bevelled tick reaches column 13.
    const LONG l = glyph.left, t = glyph.top, r = glyph.right - 2, b = glyph.bottom;
    const bool disabled = state & ODS_DISABLED;
    const bool cross = m_checkStyle == 1;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (style & BS_FLAT) {
        HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
        HPEN mark = CreatePen(PS_SOLID, 1, m_colors[DARK_SHADOW]);
        SelectObject(dc, frame);
        SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
        Rectangle(dc, l, t, r, b);
        if (disabled) {
            const COLORREF w = GetSysColor(COLOR_WINDOW);
            // Painting every second outline pixel in the window colour turns the solid frame into
            // a dotted one. With l = 0 and r = 12 the top row loses x = 1, 3, 5, 7, 9 and 11, and
            // the bottom row 0, 2, 4, 6, 8 and 10.
            for (LONG x = l + 1, y = t + 1; x < r; x += 2, y += 2)
                Pixels(dc, w, {{x, t}, {x - 1, b - 1}, {l, y}, {r - 1, y - 1}});
        }
        if (m_pressed)
            Rectangle(dc, l + 1, t + 1, r - 1, b - 1);
        const LONG x0 = l + 1, y0 = t + 1;
        if (m_check == 1 && !cross) {
            // The extra stroke thickens the tick, so a disabled one looks thinner.
            if (!disabled)
                Stroke(dc, mark, {{x0 + 1, y0 + 4}, {x0 + 4, y0 + 7}, {x0 + 12, y0 - 1}});
            Stroke(dc, mark, {{x0 + 2, y0 + 4}, {x0 + 4, y0 + 6}, {x0 + 11, y0 - 1}});
        } else if (m_check == 1) {
            Stroke(dc, mark, {{x0, y0}, {x0 + 10, y0 + 10}});
            if (!disabled)
                Stroke(dc, mark, {{x0, y0 + 9}, {x0 + 10, y0 - 1}});
            else
                Stroke(dc, mark, {{x0 + 1, y0 + 8}, {x0 + 9, y0}});
        } else if (m_check == 2) {
            Stroke(dc, mark, {{x0 + 2, y0 + 4}, {x0 + 8, y0 + 4}});
            Stroke(dc, mark, {{x0 + 2, y0 + 5}, {x0 + 8, y0 + 5}});
        }
        // The pen and brush selected above leave the DC before the pens are deleted.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(frame);
        DeleteObject(mark);
        return;
    }

    HBRUSH frame = CreateSolidBrush(disabled ? m_colors[SHADOW] : GetSysColor(COLOR_WINDOWFRAME));
    const RECT outer{l, t, r, b};
    FrameRect(dc, &outer, frame);
    const RECT inner{l + 1, t + 1, r - 1, b - 1};
    if (m_pressed) {
        FillSolidRect(dc, inner, m_colors[FACE_SHADOW]);
        Draw3dRect(dc, inner, m_colors[SHADOW], m_colors[LIGHT]);
    } else {
        FillSolidRect(dc, inner, m_colors[FACE]);
        if (!disabled)
            Draw3dRect(dc, inner, m_colors[HIGHLIGHT], m_colors[SHADOW]);
    }
    Pixels(dc, m_colors[FACE], {{inner.right - 1, inner.top}, {inner.left, inner.bottom - 1}});

    const LONG x = l + 1, y = t + 1;
    // A disabled mark uses the same strokes with FACE_SHADOW in place of SHADOW and SHADOW in
    // place of DARK_SHADOW. In each mark the soft shades go down first and the dark strokes last,
    // so the dark ones win where they overlap.
    HPEN a = disabled ? Pen(FACE_SHADOW) : Pen(SHADOW);
    const COLORREF ac = disabled ? m_colors[FACE_SHADOW] : m_colors[SHADOW];
    HPEN mix = Pen(FACE_SHADOW);
    HPEN dark = disabled ? Pen(SHADOW) : Pen(DARK_SHADOW);
    const COLORREF mc = m_colors[FACE_SHADOW];
    if (m_check == 1 && !cross) {
        Stroke(dc, a, {{x + 4, y + 8}, {x + 9, y + 3}, {x + 9, y + 5}});
        Stroke(dc, mix, {{x + 2, y + 6}, {x + 4, y + 8}});
        Stroke(dc, mix, {{x + 5, y + 8}, {x + 9, y + 4}});
        Pixels(dc, ac, {{x + 11, y + 1}});
        Pixels(dc, mc, {{x + 12, y + 1}, {x + 11, y + 2}});
        Stroke(dc, dark, {{x + 1, y + 4}, {x + 4, y + 7}, {x + 12, y - 1}});
        Stroke(dc, dark, {{x + 2, y + 4}, {x + 4, y + 6}, {x + 11, y - 1}});
    } else if (m_check == 1) {
        Stroke(dc, a, {{x + 3, y + 7}, {x + 9, y + 1}});
        Stroke(dc, mix, {{x + 3, y + 8}, {x + 9, y + 2}});
        Pixels(dc, ac, {{x + 8, y + 7}});
        Pixels(dc, mc, {{x + 8, y + 8}});
        Stroke(dc, dark, {{x + 2, y + 1}, {x + 8, y + 7}});
        Stroke(dc, dark, {{x + 2, y + 2}, {x + 8, y + 8}});
        Stroke(dc, dark, {{x + 2, y + 6}, {x + 8, y}});
        Stroke(dc, dark, {{x + 2, y + 7}, {x + 8, y + 1}});
    } else if (m_check == 2) {
        Stroke(dc, mix, {{x + 3, y + 6}, {x + 9, y + 6}});
        Pixels(dc, mc, {{x + 8, y + 5}});
        Stroke(dc, dark, {{x + 2, y + 4}, {x + 8, y + 4}});
        Stroke(dc, dark, {{x + 2, y + 5}, {x + 8, y + 5}});
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(frame);
}

void CCtrlBtnMac::DrawRadioGlyph(HDC dc, const RECT& g, DWORD style, UINT state) {
    const LONG l = g.left, t = g.top, r = g.right, b = g.bottom;
    const bool flat = style & BS_FLAT;
    const bool disabled = state & ODS_DISABLED;
    // Held down, the glyph darkens for this one drawing.
    const bool darken = m_pressed && !flat;
    COLORREF saved[COLOURS];
    std::copy(std::begin(m_colors), std::end(m_colors), saved);
    // The darker shades go into m_colors itself and the pens are remade, so the drawing below
    // picks them up without further tests; a FACE of 192 becomes 152. The end of the method
    // restores the palette and the pens, so a return added in between would leave the button dark.
    if (darken) {
        for (Colour c : {FACE, SHADOW, HIGHLIGHT, FACE_SHADOW, LIGHT})
            m_colors[c] = DarkenColor(m_colors[c], 40);
        CreatePens();
    }

    HPEN outline = CreatePen(PS_SOLID, 1,
                             disabled && !flat ? m_colors[SHADOW] : GetSysColor(COLOR_WINDOWFRAME));
    HBRUSH fill = CreateSolidBrush(flat ? GetSysColor(COLOR_WINDOW) : m_colors[FACE]);
    {
        Selected s(dc, outline, fill);
        RoundRect(dc, l, t, r, b, 10, 10);
        if (flat && m_pressed)
            RoundRect(dc, l + 1, t + 1, r - 1, b - 1, 8, 8);
    }
    DeleteObject(outline);
    DeleteObject(fill);

    auto corners = [&](COLORREF c) {
        Pixels(dc, c,
               {{l, t + 3},
                {l + 3, t},
                {l + 8, t},
                {l + 11, t + 3},
                {l + 11, t + 8},
                {l + 8, t + 11},
                {l + 3, t + 11},
                {l, t + 8}});
    };
    if (!flat && disabled)
        corners(m_colors[FACE_SHADOW]);
    if (!flat && !disabled) {
        HPEN sd = Pen(SHADOW_DARK);
        Stroke(dc, sd, {{l, t + 4}, {l + 5, t - 1}});
        Stroke(dc, sd, {{l + 7, t}, {l + 12, t + 5}});
        Stroke(dc, sd, {{l + 11, t + 7}, {l + 6, t + 12}});
        Stroke(dc, sd, {{l + 4, t + 11}, {l - 1, t + 6}});
        // Checked or held, the bevel turns over and reads as sunken.
        const bool over = m_check == 1 || m_pressed;
        // Turning over mirrors each point through the centre of the 12 by 12 glyph, so one set of
        // points serves both looks. P(1, 6) is l + 1, t + 6 as it stands and l + 10, t + 5 turned
        // over.
        auto P = [&](LONG i, LONG j) {
            return over ? POINT{l + 11 - i, t + 11 - j} : POINT{l + i, t + j};
        };
        Stroke(dc, Pen(LIGHT), {P(1, 6), P(1, 4), P(4, 1), P(7, 1)});
        Stroke(dc, Pen(LIGHT), {P(2, 8), P(9, 1)});
        Stroke(dc, Pen(LIGHT), {P(3, 8), P(9, 2)});
        Stroke(dc, Pen(LIGHT), {P(4, 8), P(9, 3)});
        Stroke(dc, Pen(HIGHLIGHT), {P(2, 7), P(2, 4), P(6, 4)});
        Stroke(dc, Pen(HIGHLIGHT), {P(4, 5), P(4, 2), P(8, 2)});
        Stroke(dc, Pen(FACE_SHADOW), {P(6, 9), P(10, 5)});
        Stroke(dc, Pen(FACE_SHADOW), {P(7, 9), P(10, 6)});
        Stroke(dc, Pen(SHADOW), {P(4, 10), P(7, 10), P(10, 7), P(10, 3)});
        Pixels(dc, m_colors[HIGHLIGHT], {P(3, 5), P(5, 3)});
        Pixels(dc, m_colors[FACE], {P(2, 2)});
        Pixels(dc, m_colors[LIGHT], {P(3, 3), P(3, 6), P(6, 3)});
        corners(m_colors[SHADOW]);
    }
    if (m_check == 1) {
        const COLORREF c = disabled && !flat ? m_colors[SHADOW] : m_colors[DARK_SHADOW];
        HPEN pen = CreatePen(PS_SOLID, 1, c);
        HBRUSH brush = CreateSolidBrush(c);
        {
            Selected s(dc, pen, brush);
            // The dot lies 3 pixels in from each side, 6 by 6 in this glyph. Pen and brush share
            // one colour, so it shows no outline.
            RoundRect(dc, l + 3, t + 3, r - 3, b - 3, 2, 2);
        }
        DeleteObject(pen);
        DeleteObject(brush);
    }

    if (darken) {
        std::copy(std::begin(saved), std::end(saved), m_colors);
        CreatePens();
    }
}

void CCtrlBtnMac::BeginPress() {
    // This must be set before SetFocus: the radio button's OnSetFocus tests it and would otherwise
    // pass the focus to the checked member of the group. The capture then brings in moves and the
    // release even when the mouse is outside the button.
    m_pressed = TRUE;
    SetFocus();
    SetCapture();
    Refresh();
}

// Acts only while this button holds the capture, that is, during a press. Dragging off the button
// clears the pressed look and dragging back restores it; the comparison avoids a repaint on every
// move.
void CCtrlBtnMac::FollowPress(POINT point) {
    if (GetCapture() != this)
        return;
    RECT r;
    GetClientRect(&r);
    const BOOL in = PtInRect(r, point);
    if (in != m_pressed) {
        m_pressed = in;
        Refresh();
    }
}

// Reports whether the mouse was let go over the button. m_pressed is left as it is, so callers
// finish with Release whatever the answer.
bool CCtrlBtnMac::EndPress(POINT point) {
    ReleaseCapture();
    RECT r;
    GetClientRect(&r);
    return PtInRect(r, point);
}

void CCtrlBtnMac::SpaceDown(UINT key) {
    // A held space bar sends repeated key-downs; the m_pressed test lets only the first one
    // repaint.
    if (key == VK_SPACE && !m_pressed) {
        m_pressed = TRUE;
        Refresh();
    }
}

void CCtrlBtnMac::Release() {
    m_pressed = FALSE;
    Refresh();
}

// Check box

CCtrlCheckBoxMac::CCtrlCheckBoxMac() {
    m_kind = BTNMAC_CHECK;
    m_checkStyle = 0;
    UpdateColors();
    CreatePens();
}

namespace {

// Measures with the font DrawCaption would use, bold copy included, so the ideal size agrees with
// the drawing. Without a DC the result is 0, 0.
SIZE MeasureCaption(CWnd* wnd, HFONT font, BOOL bold) {
    HDC window = wnd->GetDC();
    if (!window)
        return SIZE{0, 0};
    HDC dc = CreateCompatibleDC(window);
    HFONT boldFont = nullptr;
    if (bold) {
        LOGFONT lf{};
        if (GetObject(font, sizeof lf, &lf)) {
            lf.lfWeight = FW_BOLD;
            boldFont = CreateFontIndirect(&lf);
        }
    }
    HGDIOBJ old = SelectObject(dc, boldFont ? boldFont : font);
    const std::string text = wnd->GetWindowText();
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    if (boldFont)
        DeleteObject(boldFont);
    DeleteDC(dc);
    wnd->ReleaseDC(window);
    return size;
}

}  // namespace

SIZE CCtrlCheckBoxMac::CalcIdealSize() {
    SIZE s = MeasureCaption(this, GetFont(), m_bold);
    // The 18 covers the 17 columns DrawCaption keeps free on the left and one to spare: a caption
    // 50 wide asks for 68. A caption without any extent adds nothing.
    if (s.cx || s.cy)
        s.cx += 18;
    return s;
}

void CCtrlCheckBoxMac::OnLButtonDown(UINT, POINT) {
    BeginPress();
}

void CCtrlCheckBoxMac::OnMouseMove(UINT, POINT point) {
    FollowPress(point);
}

void CCtrlCheckBoxMac::OnLButtonUp(UINT, POINT point) {
    // The state changes before the parent is told, so a handler that reads it sees the outcome of
    // the click. Letting go outside the button changes nothing and sends nothing, but the pressed
    // look is still cleared.
    if (EndPress(point)) {
        m_check = m_check == 0 ? 1 : 0;  // indeterminate becomes unchecked
        NotifyParent(BN_CLICKED);
    }
    Release();
}

void CCtrlCheckBoxMac::OnKeyDown(UINT key, UINT, UINT) {
    SpaceDown(key);
}

void CCtrlCheckBoxMac::OnKeyUp(UINT key, UINT, UINT) {
    if (key != VK_SPACE)
        return;
    // The toggle waits for the key to come up, just as a click waits for the mouse button. The
    // pressed flag is cleared first, so the parent is told when the press is over.
    m_pressed = FALSE;
    m_check = m_check == 0 ? 1 : 0;
    NotifyParent(BN_CLICKED);
    Refresh();
}

// Radio button

CCtrlBtnMacRadio::CCtrlBtnMacRadio() {
    m_kind = BTNMAC_RADIO;
    UpdateColors();
    CreatePens();
}

SIZE CCtrlBtnMacRadio::CalcIdealSize() {
    SIZE s = MeasureCaption(this, GetFont(), m_bold);
    if (s.cx || s.cy)
        s.cx += 40;
    return s;
}

void CCtrlBtnMacRadio::OnLButtonDown(UINT, POINT) {
    BeginPress();
}

void CCtrlBtnMacRadio::OnMouseMove(UINT flags, POINT point) {
    FollowPress(point);
    CWnd::OnMouseMove(flags, point);
}

void CCtrlBtnMacRadio::OnLButtonUp(UINT, POINT point) {
    if (EndPress(point)) {
        // A radio button is set rather than toggled, so clicking a checked one leaves it checked.
        // The rest of the group is cleared before the parent is told, which then finds this one
        // checked.
        m_check = 1;
        UncheckGroup();
        NotifyParent(BN_CLICKED);
    }
    Release();
}

void CCtrlBtnMacRadio::OnKeyDown(UINT key, UINT, UINT) {
    SpaceDown(key);
}

void CCtrlBtnMacRadio::OnKeyUp(UINT key, UINT, UINT) {
    if (key != VK_SPACE)
        return;
    m_check = 1;
    NotifyParent(BN_CLICKED);
    UncheckGroup();
    Release();
}

void CCtrlBtnMacRadio::OnSetFocus(CWnd* oldWnd) {
    CButton::OnSetFocus(oldWnd);
    CWnd* parent = GetParent();
    // A checked button keeps the focus, which also ends the chain when the SetFocus below reaches
    // the checked member and this method runs there.
    if (!parent || m_check || m_pressed)
        return;
    // Tabbing into a group lands on its checked button.
    for (CWnd* w = parent->GetNextDlgGroupItem(this); w && w != this;
         w = parent->GetNextDlgGroupItem(w)) {
        // The group walk wraps round, so meeting this button again ends it. A member that is no
        // radio button of this class ends it as well, and the focus stays here.
        auto* radio = dynamic_cast<CCtrlBtnMacRadio*>(w);
        if (!radio)
            return;
        if (radio->GetCheck()) {
            radio->SetFocus();
            return;
        }
    }
}

void CCtrlBtnMacRadio::UncheckGroup() {
    CWnd* parent = GetParent();
    if (!parent)
        return;
    // Starting at the next member and stopping on return leaves this button's own check alone;
    // callers set or clear that themselves. Members of other kinds are stepped over, not treated
    // as the end of the group.
    for (CWnd* w = parent->GetNextDlgGroupItem(this); w && w != this;
         w = parent->GetNextDlgGroupItem(w)) {
        auto* button = dynamic_cast<CCtrlBtnMac*>(w);
        if (button && button->GetKind() == BTNMAC_RADIO)
            button->SetCheck(0);
    }
}

BOOL CCtrlBtnMacRadio::PreTranslateMessage(MSG* msg) {
    // An arrow key moves the check to the neighbour, backwards for left and up. Messages for
    // another window and other keys take the normal path.
    const bool arrow =
        msg->message == WM_KEYDOWN && (msg->wParam == VK_LEFT || msg->wParam == VK_UP ||
                                       msg->wParam == VK_RIGHT || msg->wParam == VK_DOWN);
    if (!arrow || msg->hwnd != GetSafeHwnd())
        return CCtrlBtnMac::PreTranslateMessage(msg);
    CWnd* parent = GetParent();
    if (!parent)
        return FALSE;
    const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
    auto* next = dynamic_cast<CCtrlBtnMacRadio*>(parent->GetNextDlgGroupItem(this, back));
    // A group of one, or a neighbour that is no radio button of ours: the
    // check stays where it is.
    if (!next || next == this)
        return FALSE;
    // UncheckGroup spares this button, so its own check is cleared separately at the end. The
    // parent gets the click in the neighbour's name, with its id and handle. The method returns
    // FALSE even after moving the check, so the key goes on to its usual handling; the focus is
    // not moved here.
    UncheckGroup();
    next->SetCheck(1);
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(next->GetDlgCtrlID(), BN_CLICKED),
                        reinterpret_cast<LPARAM>(next->GetSafeHwnd()));
    SetCheck(0);
    return FALSE;
}
