/*
 * Draws and measures owner-drawn menus, with an image gutter, labels and right-aligned
 * accelerators, and builds them from menu templates and tool-bar resources. Each item handed to
 * the system carries the address of a CCtrlMenuData record as its item data, and MeasureItem and
 * DrawItem work from that record. Command images go into one process-wide image list, where
 * records point by index. Positions in the menu and in m_data are meant to agree; SyncItems brings
 * them back in step after the menu has been changed by other means, so it has to run before a
 * popup is measured or drawn.
 */
#include "controls/CtrlMenu.h"

#include <algorithm>
#include <cstring>

#include <QPainter>
#include <QString>

#include "platform/gdi/Drawing.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"
#include "platform/win/Registry.h"
#include "resources/BitmapFile.h"
#include "resources/RawResource.h"

namespace {

constexpr int kPadding = 7;  // item padding; the gutter is the image width plus it
constexpr int kRasterCaps = 38;
constexpr int kRcPalette = 0x100;

// Process-wide, shared by every menu.
std::vector<HMENU> g_registry;
// Created on the first image added, with the image size in force then, and not rebuilt later;
// SetImageSize therefore has to be called before any image is loaded.
HIMAGELIST g_shared = nullptr;
// Runs parallel to g_shared: entry n is the command id of image n. A command takes four
// neighbouring entries, normal, faded, shadow and grey, so the first command added owns 0 to 3 and
// the second 4 to 7.
std::vector<UINT_PTR> g_sharedIds;
SIZE g_imageSize{16, 15};
bool g_plainBitmap = false;  // a tool-bar bitmap was loaded as a plain bitmap
bool g_forceClassic = false;

std::string Utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

std::u16string Utf16(const char* text) {
    return text ? QString::fromUtf8(text).toStdU16String() : std::u16string();
}

// COLORREF keeps red in its lowest byte and QRgb keeps blue there, so the two can't be mixed
// without this swap. The result is opaque; Ref goes the other way and drops the alpha.
QRgb Rgb(COLORREF c) {
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF Ref(QRgb p) {
    return RGB(BYTE(qRed(p)), BYTE(qGreen(p)), BYTE(qBlue(p)));
}

// The button face colour stands for "no picture here" throughout the image passes. Alpha is
// ignored, so a picture pixel that has exactly this colour counts as background as well.
bool IsBackground(QRgb p) {
    return (p & 0xFFFFFF) == (Rgb(GetSysColor(COLOR_BTNFACE)) & 0xFFFFFF);
}

// LightenRgb toward the window colour rather than white: the same on a
// light desktop (white windows), and the fills stay dark under the light
// text of a dark one.
COLORREF Tint(COLORREF c, double f) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // A white window or a factor outside (0, 1] is left to LightenRgb, which also returns the
    // colour unchanged for such a factor.
    if (window == 0xFFFFFF || !(f > 0 && f <= 1))
        return LightenRgb(c, f);
    // Moves a channel the fraction f of the way to the window's channel and cuts the decimals: 200
    // toward 32 with 0.85 gives 200 - 142.8 = 57.
    auto one = [f](int v, int to) { return BYTE(int(v + f * (to - v))); };
    return RGB(one(GetRValue(c), GetRValue(window)), one(GetGValue(c), GetGValue(window)),
               one(GetBValue(c), GetBValue(window)));
}

// SystemClass returns 1 here, so the result is false and the drawing code takes its colours for an
// unthemed system.
bool XpWithVisualStyles() {
    return CCtrlMenu::SystemClass() == 7 && !CCtrlMenu::ClassicTheme();
}

// The caller owns the font and must delete it, after selecting it out of the DC it was used in.
HFONT CreateMenuFont() {
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return CreateFontIndirect(&metrics.lfMenuFont);
}

// Right and bottom edges of the rectangle are exclusive, as FillRect has them; the one-pixel lines
// of EtchedLine rely on that.
void Fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void Frame(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

// The etched line of a separator (EDGE_ETCHED, top side).
void EtchedLine(HDC dc, int left, int right, int y) {
    Fill(dc, RECT{left, y, right, y + 1}, GetSysColor(COLOR_BTNSHADOW));
    Fill(dc, RECT{left, y + 1, right, y + 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
}

// Raised (highlight on top and left) or sunken frame.
void Edge(HDC dc, const RECT& r, bool raised) {
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), dark = GetSysColor(COLOR_BTNSHADOW);
    Draw3dRect(dc, r, raised ? light : dark, raised ? dark : light);
}

// The image drawn over the button face, opaque.
QImage ImageToBitmap(const QImage& image) {
    // Scales the image to the shared size on a ground of button face, so that whatever was clear
    // in it can be recognised by IsBackground afterwards.
    QImage out(int(g_imageSize.cx), int(g_imageSize.cy), QImage::Format_ARGB32);
    out.fill(QColor::fromRgb(Rgb(GetSysColor(COLOR_BTNFACE))));
    QPainter p(&out);
    p.drawImage(QRect(0, 0, out.width(), out.height()), image);
    return out;
}

// The button face clear again, for adding masked with it.
QImage MaskedWithFace(QImage image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (IsBackground(row[x]))
                row[x] = 0;
    }
    return image;
}

HBITMAP MakeBitmap(const pixvane::res::Bitmap& picture) {
    BITMAPINFO info{};
    // At 32 bits a row needs no padding, so the pixels can be copied in one block. The positive
    // height declares the rows bottom-up, which is the order the picture must have them in.
    info.bmiHeader =
        BITMAPINFOHEADER{40, picture.width, picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits)
        std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
    return bitmap;
}

// Adds tool-bar bitmap id to the list.
bool AddToolbarBitmap(HIMAGELIST list, UINT id) {
    pixvane::res::Bitmap picture;
    int colours = 0;
    if (!pixvane::res::LoadBitmapResource(id, picture, &colours) || picture.width <= 0)
        return false;
    // Face serves twice: the bitmap's grey ground is recoloured to it, and it is then the mask
    // colour for ImageList_AddMasked. The two must stay the same colour or the ground would turn
    // up in the menu.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    if (colours == 16) {
        // The standard button greys become the current button colours.
        const std::pair<std::uint32_t, int> map[] = {{0x000000, COLOR_BTNTEXT},
                                                     {0x808080, COLOR_BTNSHADOW},
                                                     {0xC0C0C0, COLOR_BTNFACE},
                                                     {0xFFFFFF, COLOR_BTNHIGHLIGHT}};
        for (std::uint32_t& p : picture.pixels)
            for (const auto& [grey, index] : map)
                if ((p & 0xFFFFFF) == grey)
                    p = 0xFF000000u | (Rgb(GetSysColor(index)) & 0xFFFFFF);
    } else {
        // Never cleared again, so one such bitmap switches the greyed images of DrawClassic to the
        // Grey pass for the rest of the process.
        g_plainBitmap = true;
        for (std::uint32_t& p : picture.pixels)
            if ((p & 0xFFFFFF) == 0xC0C0C0)
                p = (p & 0xFF000000u) | (Rgb(face) & 0xFFFFFF);
    }
    HBITMAP bitmap = MakeBitmap(picture);
    // The bitmap is a strip; the image list cuts it into images of its own width, which is why
    // ImageNumber can address them by order.
    const int added = ImageList_AddMasked(list, bitmap, face);
    DeleteObject(bitmap);
    return added >= 0;
}

struct ToolbarResource {
    std::vector<UINT> commands;  // 0: a separator
};

// The tool-bar resource, read straight: button order and commands as a
// tool bar loading it has them.
bool LoadToolbar(UINT id, ToolbarResource& out) {
    std::string bytes;
    if (!pixvane::res::LoadRawResource("TOOLBAR", id, bytes) || bytes.size() < 8)
        return false;
    // Reads a little-endian word. The bytes go through uint8_t first, since a signed char above
    // 0x7F would spread its sign over the high byte. It checks no bounds; the size tests around it
    // do.
    auto word = [&](std::size_t at) {
        return UINT(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8));
    };
    if (word(0) != 1)
        return false;
    const std::size_t count = word(6);
    // The count comes from the data, so it is checked against the real length before any command
    // is read: 3 buttons need 8 + 6 = 14 bytes.
    if (8 + 2 * count > bytes.size())
        return false;
    out.commands.clear();
    for (std::size_t k = 0; k < count; ++k)
        out.commands.push_back(word(8 + 2 * k));
    return true;
}

// The button's own image number: the images go to the buttons that are no
// separators, in order.
int ImageNumber(const ToolbarResource& bar, std::size_t button) {
    int n = 0;
    for (std::size_t k = 0; k < button; ++k)
        if (bar.commands[k] != 0)
            ++n;
    return n;
}

// Gives the index of the normal image, as the variants of an id follow it; -1 when the id has no
// image.
int FirstIndexOf(UINT_PTR id) {
    auto it = std::find(g_sharedIds.begin(), g_sharedIds.end(), id);
    return it == g_sharedIds.end() ? -1 : int(it - g_sharedIds.begin());
}

// Tells a full group from a lone image by looking for the same id in the next two entries. The
// drawing code must ask before it uses u + 1 to u + 3, or it could show another command's picture.
bool HasVariants(int u, UINT_PTR id) {
    return u >= 0 && std::size_t(u) + 2 < g_sharedIds.size() &&
           g_sharedIds[std::size_t(u) + 1] == id && g_sharedIds[std::size_t(u) + 2] == id;
}

// Copies one image of list into the shared list together with its three variants and returns the
// index of the normal one, or -1. The caller keeps its own list and may destroy it afterwards.
int AddToSharedImages(HIMAGELIST list, int index, UINT_PTR id) {
    if (!g_shared)
        g_shared = ImageList_Create(int(g_imageSize.cx), int(g_imageSize.cy),
                                    ILC_COLORDDB | ILC_MASK, 1, 1);
    const QImage image = ImageList_GetImage(list, index);
    if (image.isNull() || !g_shared)
        return -1;
    // All three variants start from the same flattened picture, before any pass has altered it.
    QImage faded = ImageToBitmap(image), shadow = faded, greyed = faded;
    pixvane::ctrlmenu::Fade(faded);
    pixvane::ctrlmenu::Shadow(shadow);
    pixvane::ctrlmenu::Grey(greyed);
    const int i = FirstIndexOf(id);
    if (i < 0) {
        const int normal = ImageList_AddImage(g_shared, image);
        // Leaving before the id is recorded keeps g_sharedIds in step with the image list.
        if (normal < 0)
            return -1;
        g_sharedIds.push_back(id);
        // This order is what fixes the offsets used in DrawXp: +1 faded, +2 shadow, +3 greyed.
        for (const QImage* variant : {&faded, &shadow, &greyed}) {
            ImageList_AddImage(g_shared, MaskedWithFace(*variant));
            g_sharedIds.push_back(id);
        }
        return normal;
    }
    // A known id is overwritten in place. Indices already stored in records stay valid, and every
    // item showing that command gets the new picture.
    ImageList_ReplaceImage(g_shared, i, image);
    if (HasVariants(i, id)) {
        ImageList_ReplaceImage(g_shared, i + 1, MaskedWithFace(faded));
        ImageList_ReplaceImage(g_shared, i + 2, MaskedWithFace(shadow));
        ImageList_ReplaceImage(g_shared, i + 3, MaskedWithFace(greyed));
    }
    return i;
}

// The embossed disabled look of image at (x, y) over background.
void DrawEmbossed(HDC dc, const QImage& image, int x, int y, COLORREF background) {
    const QImage bitmap = ImageToBitmap(image);
    const QRgb light = Rgb(GetSysColor(COLOR_BTNHIGHLIGHT)),
               dark = Rgb(GetSysColor(COLOR_BTNSHADOW));
    // One pixel larger each way, to take the highlight silhouette that is shifted by (1, 1).
    QImage work(bitmap.width() + 1, bitmap.height() + 1, QImage::Format_ARGB32);
    work.fill(QColor::fromRgb(Rgb(background)));
    // Paints the shape of the picture in a single colour. Background pixels and those already in
    // the highlight colour are left out, so bright inner parts don't fill the shape.
    auto silhouette = [&](int dx, int dy, QRgb colour) {
        for (int v = 0; v < bitmap.height(); ++v)
            for (int u = 0; u < bitmap.width(); ++u) {
                const QRgb p = bitmap.pixel(u, v);
                if (!IsBackground(p) && (p & 0xFFFFFF) != (light & 0xFFFFFF))
                    work.setPixel(u + dx, v + dy, colour);
            }
    };
    // The light copy goes first; the dark one then covers all but its lower right rim, which gives
    // the embossed look. The other order would bury the dark shape.
    silhouette(1, 1, light);
    silhouette(0, 0, dark);
    HIMAGELIST one = ImageList_Create(work.width(), work.height(), ILC_COLORDDB | ILC_MASK, 1, 1);
    ImageList_AddImage(one, work);
    ImageList_Draw(one, 0, dc, x, y, ILD_NORMAL);
    ImageList_Destroy(one);
}

// The item's label (before the first tab) and accelerator (after the last).
void DrawItemText(HDC dc, const std::u16string& text, RECT r, int imageWidth) {
    // Text with no tab is drawn whole as a label. With several tabs, what lies between the first
    // and the last is not drawn.
    const std::size_t first = text.find(u'\t'), last = text.rfind(u'\t');
    if (first == std::u16string::npos) {
        const std::string label = Utf8(text);
        DrawText(dc, label.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        return;
    }
    // Keeps the accelerator off the right edge by one image width; a label without accelerator may
    // use the full width.
    r.right -= imageWidth;
    const std::string label = Utf8(text.substr(0, first)), accel = Utf8(text.substr(last + 1));
    DrawText(dc, label.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    DrawText(dc, accel.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

}  // namespace

// Moves each channel the fraction f toward 255, decimals cut: 100 with 0.3 gives 146. A factor of
// 0, below 0 or above 1 returns the colour as it is.
COLORREF LightenRgb(COLORREF c, double f) {
    if (!(f > 0 && f <= 1))
        return c;
    auto one = [f](int v) { return BYTE(int(v + f * (255 - v))); };
    return RGB(one(GetRValue(c)), one(GetGValue(c)), one(GetBValue(c)));
}

// The counterpart toward black: 255 with 0.02 gives 249, the menu background DrawXp makes from a
// white window.
COLORREF DarkenRgb(COLORREF c, double f) {
    if (!(f > 0 && f <= 1))
        return c;
    auto one = [f](int v) { return BYTE(int(v - f * v)); };
    return RGB(one(GetRValue(c)), one(GetGValue(c)), one(GetBValue(c)));
}

namespace pixvane::ctrlmenu {

namespace {
template <class F>
void EachPixel(QImage& image, F f) {
    for (int y = 0; y < image.height(); ++y) {
        // Pixels are read and written as QRgb, so the image must be in a 32-bit format, such as
        // the ARGB32 that ImageToBitmap delivers.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = f(row[x]);
    }
}
}  // namespace

void Fade(QImage& image) {
    EachPixel(image, [](QRgb p) { return IsBackground(p) ? p : Rgb(LightenRgb(Ref(p), 0.3)); });
}

// Turns the picture into a flat silhouette of one colour; DrawXp puts it behind the raised image
// of a selected item.
void Shadow(QImage& image) {
    const COLORREF shadow = XpWithVisualStyles() ? GetSysColor(COLOR_BTNSHADOW)
                                                 : LightenRgb(GetSysColor(COLOR_BTNSHADOW), 0.49);
    EachPixel(image, [shadow](QRgb p) { return IsBackground(p) ? p : Rgb(shadow); });
}

// Maps brightness onto the range from the button shadow to white. With a shadow channel of 128, a
// black pixel stays 128, one of brightness 128 becomes 191 and a white one 255. A negative
// background leaves the background pixels alone; otherwise it is the COLORREF to put there, and
// the wider type keeps the two cases apart.
void Grey(QImage& image, long long background) {
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    EachPixel(image, [&](QRgb p) {
        if (IsBackground(p))
            return background >= 0 ? Rgb(COLORREF(background)) : p;
        const int a = (qRed(p) + qGreen(p) + qBlue(p)) / 3;
        return Rgb(LightenRgb(shadow, a / 255.0));
    });
}

void GreyToFace(QImage& image) {
    const QRgb face = Rgb(GetSysColor(COLOR_BTNFACE));
    EachPixel(image, [face](QRgb p) { return (p & 0xFFFFFF) == 0xC0C0C0 ? face : p; });
}

}  // namespace pixvane::ctrlmenu

// ---------------------------------------------------------------------------

CCtrlMenu::CCtrlMenu() = default;

// The qualified name makes plain that this class's version runs; a virtual call would not reach a
// derived one from a destructor.
CCtrlMenu::~CCtrlMenu() {
    CCtrlMenu::DestroyMenu();
}

void CCtrlMenu::SetImageSize(int cx, int cy) {
    g_imageSize = SIZE{cx, cy};
}

SIZE CCtrlMenu::ImageSize() {
    return g_imageSize;
}

HIMAGELIST CCtrlMenu::SharedImages() {
    return g_shared;
}

const std::vector<UINT_PTR>& CCtrlMenu::SharedIds() {
    return g_sharedIds;
}

int CCtrlMenu::SystemClass() {
    // Not a 9x host; an NT family version beyond the table.
    return 1;
}

bool CCtrlMenu::ClassicTheme() {
    // Worked out once per process, so a theme changed while the program runs is not noticed.
    static const bool classic = [] {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Plus!\\Themes\\Current", 0,
                          KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        char value[261] = {};
        // One byte less than the buffer, so the zeroed last byte ends the string even when the
        // value fills the rest.
        DWORD size = 260, type = 0;
        const bool read = RegQueryValueExA(key, nullptr, nullptr, &type,
                                           reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        const QString text = QString::fromUtf8(value);
        return read && text.endsWith("Windows Classic.theme", Qt::CaseInsensitive);
    }();
    return classic;
}

void CCtrlMenu::ForceClassicStyle(bool classic) {
    g_forceClassic = classic;
}

// Knows only handles that AppendItem attached as popups; a menu bar itself is not in the registry.
// A null handle gives FALSE.
BOOL CCtrlMenu::IsCtrlMenuHandle(HMENU menu) {
    return menu && std::find(g_registry.begin(), g_registry.end(), menu) != g_registry.end();
}

BOOL CCtrlMenu::IsCtrlMenu(CMenu* menu) {
    return menu && IsCtrlMenuHandle(menu->m_hMenu);
}

// Gives items that were added or changed through the plain menu calls a record before the popup is
// measured and drawn. Menus of another class are ignored.
void CCtrlMenu::OnInitMenuPopup(CMenu* menu) {
    if (auto* ours = dynamic_cast<CCtrlMenu*>(menu))
        ours->SyncItems();
}

// The system can't look for mnemonics in owner-drawn items, so the records are searched for "&"
// plus the typed character, in lower case. Typing S finds "&Save"; if that is record 2, the answer
// has 2 in the low word and MNC_EXECUTE in the high one. The first match wins, and 0 means not
// handled.
LRESULT CCtrlMenu::OnMenuChar(UINT ch, UINT flags, CMenu* menu) {
    auto* ours = dynamic_cast<CCtrlMenu*>(menu);
    if (!ours || !(flags & MF_POPUP))
        return 0;
    const std::u16string key =
        QString(QStringLiteral("&") + QChar(char16_t(ch))).toLower().toStdU16String();
    // The answer is a record index used as a menu position, which holds only while both have the
    // same length and order.
    if (ours->GetMenuItemCount() != int(ours->m_data.size()))
        ours->SyncItems();
    for (std::size_t k = 0; k < ours->m_data.size(); ++k) {
        const std::u16string text =
            QString::fromStdU16String(ours->m_data[k]->text).toLower().toStdU16String();
        if (text.find(key) != std::u16string::npos)
            return LRESULT(MAKELPARAM(UINT(k), MNC_EXECUTE));
    }
    return 0;
}

BOOL CCtrlMenu::LoadMenuById(UINT id) {
    return LoadMenu(MAKEINTRESOURCE(id));
}

BOOL CCtrlMenu::LoadMenu(const char* name) {
    if (!IS_INTRESOURCE(name))
        return FALSE;  // resources go by number here
    std::string bytes;
    // The template is fetched before the old menu is destroyed, so an unknown id leaves the
    // present menu as it was.
    if (!FindMenuTemplate(UINT(reinterpret_cast<UINT_PTR>(name)), bytes))
        return FALSE;
    DestroyMenu();
    if (!Attach(::CreateMenu()))
        return FALSE;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    auto word = [&](std::size_t at) { return UINT(p[at] | (p[at + 1] << 8)); };
    if (size < 4) {
        DestroyMenu();
        return FALSE;
    }
    // The second header word is the distance from the end of the 4-byte header to the first item.
    std::size_t at = 4 + word(2);
    struct Level {
        CCtrlMenu* menu;
        bool ended;
    };
    // The open menus from the bar down to the one being filled. A level is marked ended when its
    // last item has been read, but stays until its submenus are done.
    std::vector<Level> stack{{this, false}};
    while (!stack.empty()) {
        std::u16string text;
        // Every read is preceded by a length test, so a template that stops in the middle of an
        // item ends in the failure branch rather than past the buffer.
        bool ok = at + 2 <= size;
        const UINT option = ok ? word(at) : 0;
        at += 2;
        UINT id = 0;
        // A popup entry has no id word; its text follows the option word at once. Reading an id
        // here would shift everything after it.
        if (ok && !(option & MF_POPUP)) {
            ok = at + 2 <= size;
            id = ok ? word(at) : 0;
            at += 2;
        }
        while (ok) {
            if (at + 2 > size) {
                ok = false;
                break;
            }
            const char16_t c = char16_t(word(at));
            at += 2;
            if (c == 0)
                break;
            text.push_back(c);
        }
        if (!ok) {
            // A cut template leaves an empty menu.
            DestroyMenu();
            return FALSE;
        }
        // MF_END only marks the last entry of a level in the template and must not reach the menu
        // as an item flag.
        const UINT flags = option & ~UINT(MF_END);
        if (option & MF_POPUP) {
            // Noted before the submenu is pushed, because its entries come next and back() will
            // then be another level.
            if (option & MF_END)
                stack.back().ended = true;
            auto* sub = new CCtrlMenu;
            sub->m_checkImages = m_checkImages;
            sub->m_checkedId = m_checkedId;
            sub->m_uncheckedId = m_uncheckedId;
            // Marks the check images as borrowed, so that DestroyMenu of the submenu doesn't
            // destroy a list it doesn't own.
            sub->m_checkImagesShared = true;
            sub->CreatePopupMenu();
            // Attached to its parent before it is filled: from here on the parent's DestroyMenu
            // deletes it, also when the template breaks off further down.
            stack.back().menu->AppendItem(text.c_str(), flags,
                                          reinterpret_cast<UINT_PTR>(sub->m_hMenu), -1);
            stack.push_back({sub, false});
            continue;
        }
        stack.back().menu->AppendItem(text.c_str(), flags, id, -1);
        if (option & MF_END)
            stack.back().ended = true;
        // One entry can close several levels, when the last item of a submenu whose own entry was
        // the last of its parent. Accelerators are aligned here, when all texts of the level are
        // known.
        while (!stack.empty() && stack.back().ended) {
            stack.back().menu->AlignAccelerators();
            stack.pop_back();
        }
    }
    // The bar's own items are plain text.
    for (std::size_t k = 0; k < m_data.size(); ++k) {
        CCtrlMenuData& d = *m_data[k];
        HMENU sub = ::GetSubMenu(m_hMenu, int(k));
        const std::string text = Utf8(d.text);
        if (sub) {
            // Without MF_OWNERDRAW the system draws the entry itself. Record k is position k at
            // this point, as the menu has just been built in that order.
            d.flags = MF_BYPOSITION | MF_POPUP;
            ::ModifyMenu(m_hMenu, UINT(k), d.flags, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else {
            d.flags = MF_BYPOSITION;
            ::ModifyMenu(m_hMenu, UINT(k), d.flags, d.id, text.c_str());
        }
    }
    // Set only after the last item, so that the AppendItem calls above don't run RestoreTopLevel
    // each time.
    m_menuBar = true;
    return TRUE;
}

// Tears down the whole tree: deleting a submenu runs its destructor and so this method one level
// lower. The records go too, and with them the item data of this menu.
BOOL CCtrlMenu::DestroyMenu() {
    HMENU self = m_hMenu;
    std::erase(g_registry, self);
    for (auto it = m_subMenus.rbegin(); it != m_subMenus.rend(); ++it) {
        std::erase(g_registry, *it);
        // Goes through the permanent map, so a submenu whose object is already gone, or which is
        // of another class, is passed over.
        if (auto* sub = dynamic_cast<CCtrlMenu*>(CMenu::FromHandlePermanent(*it)))
            delete sub;
    }
    m_subMenus.clear();
    for (auto& d : m_data)
        if (d->ownList)
            ImageList_Destroy(d->ownList);
    m_data.clear();
    // Cleared below in either case, but destroyed only by the menu that owns it.
    if (m_checkImages && !m_checkImagesShared)
        ImageList_Destroy(m_checkImages);
    m_checkImages = nullptr;
    m_menuBar = false;
    return CMenu::DestroyMenu();
}

BOOL CCtrlMenu::AppendItem(const char* text, UINT flags, UINT_PTR id, int toolbarId) {
    const std::u16string wide = Utf16(text);
    return AppendItem(wide.c_str(), flags, id, toolbarId);
}

// Adds an item and its record. Id 0 makes a separator whatever the flags say; with MF_POPUP the id
// is the submenu's handle. A negative toolbarId looks for an image already shared under this id,
// any other loads the picture from that tool bar first.
BOOL CCtrlMenu::AppendItem(const char16_t* text, UINT flags, UINT_PTR id, int toolbarId) {
    if (!m_hMenu)
        CreatePopupMenu();
    if (id != 0)
        flags |= MF_OWNERDRAW;
    else
        flags = (flags & MF_BYPOSITION) | MF_SEPARATOR | MF_OWNERDRAW;
    if (flags & MF_POPUP) {
        // The submenu belongs to this menu from now on. DestroyMenu deletes the CCtrlMenu behind
        // the handle, so that object must come from new and must not be deleted by the caller.
        g_registry.push_back(reinterpret_cast<HMENU>(id));
        m_subMenus.push_back(reinterpret_cast<HMENU>(id));
    }
    auto data = std::make_unique<CCtrlMenuData>();
    CCtrlMenuData* d = data.get();
    // The record lives on the heap, so its address, which the menu keeps as item data, survives
    // when the vector grows.
    m_data.push_back(std::move(data));
    d->text = text ? text : u"";
    d->ownImageIndex = -1;
    d->ownImageFlag = -1;
    if (toolbarId < 0) {
        d->sharedImage = FirstIndexOf(id);
    } else {
        int image = 0;
        ToolbarResource bar;
        if (LoadToolbar(UINT(toolbarId), bar))
            for (std::size_t k = 0; k < bar.commands.size(); ++k)
                if (bar.commands[k] == id && bar.commands[k] != 0) {
                    const int own = ImageNumber(bar, k);
                    image = own > 0 ? own : 0;
                    break;
                }
        HIMAGELIST list = ImageList_Create(int(g_imageSize.cx), int(g_imageSize.cy),
                                           ILC_COLORDDB | ILC_MASK, 0, 1);
        // The picture is copied into the shared list, so the temporary one can go right after.
        if (list && AddToolbarBitmap(list, UINT(toolbarId)))
            d->sharedImage = AddToSharedImages(list, image, id);
        ImageList_Destroy(list);
    }
    d->flags = flags;
    d->id = id;
    // With MF_OWNERDRAW the text argument is not a string but the value that comes back as
    // itemData when the item is measured and drawn.
    const BOOL result = ::AppendMenu(m_hMenu, flags, id, reinterpret_cast<const char*>(d));
    // The new entry has just been added as owner-drawn, but the entries of a bar are plain text.
    if (m_menuBar)
        RestoreTopLevel();
    return result;
}

// Turns bar entries with a submenu back into plain text. The bar may hold entries without a record
// at its front, so the shift between positions and records is found first, from the first text
// that occurs in both: with File as record 0 at position 1 the offset is 1, and record 1 is taken
// to be at position 2.
void CCtrlMenu::RestoreTopLevel() {
    const int count = GetMenuItemCount();
    int offset = 0;
    bool found = false;
    for (int pos = 0; pos < count && !found; ++pos) {
        std::string s;
        GetMenuString(UINT(pos), s, MF_BYPOSITION);
        for (std::size_t k = 0; k < m_data.size(); ++k)
            if (!s.empty() && Utf8(m_data[k]->text) == s) {
                offset = pos - int(k);
                found = true;
                break;
            }
    }
    // No match, or a match further back among the records than in the menu, means no shift.
    offset = std::max(offset, 0);
    for (std::size_t k = 0; k < m_data.size(); ++k) {
        const int pos = offset + int(k);
        HMENU sub = ::GetSubMenu(m_hMenu, pos);
        if (!sub)
            continue;
        m_data[k]->flags = MF_BYPOSITION | MF_POPUP;
        const std::string text = Utf8(m_data[k]->text);
        ::ModifyMenu(m_hMenu, UINT(pos), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                     text.c_str());
    }
}

// Pads the labels before the tab with spaces to a common width. MeasureItem measures the whole
// text, so each item with an accelerator then asks for the widest label plus its own accelerator,
// and the two don't run into each other.
void CCtrlMenu::AlignAccelerators() {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateMenuFont();
    HGDIOBJ old = SelectObject(dc, font);
    auto width = [dc](const std::u16string& text) {
        const std::string s = Utf8(text);
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, s.c_str(), int(s.size()), &size);
        return int(size.cx);
    };
    int widest = 0;
    for (const auto& d : m_data) {
        const std::size_t tab = d->text.find(u'\t');
        // Items without a tab count here with their whole text, since substr up to npos takes all
        // of it. The added space keeps a gap behind the widest label.
        widest = std::max(widest, width(d->text.substr(0, tab) + u" "));
    }
    for (auto& d : m_data) {
        const std::size_t tab = d->text.find(u'\t');
        if (tab == std::u16string::npos)
            continue;
        std::u16string label = d->text.substr(0, tab);
        while (width(label) < widest)
            label += u' ';
        d->text = label + d->text.substr(tab);
    }
    // The font must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

// Points into m_data, so the result holds only until records are added or SyncItems rebuilds the
// vector. Null when there is no such record.
std::unique_ptr<CCtrlMenuData>* CCtrlMenu::DataAt(int position) {
    if (position < 0 || position >= int(m_data.size()))
        return nullptr;
    return &m_data[std::size_t(position)];
}

// Searches depth first and returns the menu that holds the command, with the position counted in
// that menu, not in this one. An entry that opens a submenu is searched through but never matched
// itself. When nothing is found the result is null and position is -1.
CCtrlMenu* CCtrlMenu::FindItem(UINT id, int& position) {
    const int count = GetMenuItemCount();
    for (int pos = 0; pos < count; ++pos) {
        if (HMENU sub = ::GetSubMenu(m_hMenu, pos)) {
            if (auto* ours = dynamic_cast<CCtrlMenu*>(CMenu::FromHandlePermanent(sub)))
                if (CCtrlMenu* found = ours->FindItem(id, position))
                    return found;
            continue;
        }
        if (GetMenuItemID(pos) == id) {
            position = pos;
            return this;
        }
    }
    position = -1;
    return nullptr;
}

BOOL CCtrlMenu::SetItemImage(const char* text, UINT id, HIMAGELIST imageList, int imageIndex) {
    // The cast selects the UTF-16 overload, where a null text means that the labels stay as they
    // are.
    if (!text)
        return SetItemImage(static_cast<const char16_t*>(nullptr), id, imageList, imageIndex);
    const std::u16string wide = Utf16(text);
    return SetItemImage(wide.c_str(), id, imageList, imageIndex);
}

BOOL CCtrlMenu::SetItemImage(const char16_t* text, UINT id, HIMAGELIST imageList, int imageIndex) {
    // Every occurrence in the tree, depth first.
    std::vector<std::pair<CCtrlMenu*, int>> places;
    // Takes itself as a parameter because a lambda can't name itself; submenus of another class
    // are skipped.
    auto collect = [&](auto&& self, CCtrlMenu* menu) -> void {
        const int count = menu->GetMenuItemCount();
        for (int pos = 0; pos < count; ++pos) {
            if (HMENU sub = ::GetSubMenu(menu->m_hMenu, pos)) {
                if (auto* ours = dynamic_cast<CCtrlMenu*>(CMenu::FromHandlePermanent(sub)))
                    self(self, ours);
                continue;
            }
            if (menu->GetMenuItemID(pos) == id)
                places.emplace_back(menu, pos);
        }
    };
    collect(collect, this);
    std::vector<CCtrlMenuData*> targets;
    for (auto [menu, pos] : places)
        if (auto* d = menu->DataAt(pos))
            targets.push_back(d->get());
    if (places.empty()) {
        m_data.push_back(std::make_unique<CCtrlMenuData>());
        targets.push_back(m_data.back().get());
    }
    CCtrlMenuData* last = nullptr;
    for (CCtrlMenuData* d : targets) {
        if (text)
            d->text = text;
        d->ownImageIndex = -1;
        d->ownImageFlag = -1;
        // Without a list the present image stays, so text and image can be changed independently
        // of each other.
        if (imageList)
            d->sharedImage = AddToSharedImages(imageList, imageIndex, id);
        // The item is addressed by command below, so a MF_BYPOSITION kept from an earlier change
        // must not remain.
        d->flags = (d->flags & ~UINT(MF_BYPOSITION)) | MF_OWNERDRAW;
        d->id = id;
        last = d;
    }
    return ::ModifyMenu(m_hMenu, id, last->flags & ~UINT(MF_BYPOSITION), id,
                        reinterpret_cast<const char*>(last));
}

BOOL CCtrlMenu::LoadToolbarImages(UINT toolbarId) {
    ToolbarResource bar;
    if (!LoadToolbar(toolbarId, bar))
        return FALSE;
    HIMAGELIST list =
        ImageList_Create(int(g_imageSize.cx), int(g_imageSize.cy), ILC_COLORDDB | ILC_MASK, 0, 1);
    if (!list || !AddToolbarBitmap(list, toolbarId)) {
        ImageList_Destroy(list);
        return FALSE;
    }
    for (std::size_t k = 0; k < bar.commands.size(); ++k) {
        const UINT command = bar.commands[k];
        // Separators have no picture, and UINT(-1) is the answer for a command that is not in the
        // menu.
        if (command == 0 || GetMenuState(command, MF_BYCOMMAND) == UINT(-1))
            continue;
        const int own = ImageNumber(bar, k);
        SetItemImage(static_cast<const char16_t*>(nullptr), command, list, own > 0 ? own : int(k));
    }
    ImageList_Destroy(list);
    return TRUE;
}

// Rebuilds m_data from what the menu really holds, in menu order. A known item keeps its record
// and with it image and text; an unknown one gets a new record; and each item is given the address
// of its record again.
void CCtrlMenu::SyncItems() {
    for (auto& d : m_data)
        d->used = false;
    std::vector<std::unique_ptr<CCtrlMenuData>> collected;
    // Hands out a matching record once. It is moved out and leaves a null behind, so items sharing
    // an id, and the separators, which all have id 0, get separate records in their old order.
    auto take = [&](auto match) -> std::unique_ptr<CCtrlMenuData> {
        for (auto& d : m_data)
            if (d && !d->used && match(*d)) {
                d->used = true;
                return std::move(d);
            }
        return nullptr;
    };
    const int count = GetMenuItemCount();
    for (int pos = 0; pos < count; ++pos) {
        const UINT state = GetMenuState(UINT(pos), MF_BYPOSITION);
        std::string s;
        GetMenuString(UINT(pos), s, MF_BYPOSITION);
        const std::u16string text = Utf16(s.c_str());
        std::unique_ptr<CCtrlMenuData> d;
        // The submenu test has to come before the separator test: for a popup the state carries
        // the number of its entries in the high byte, so one with 8 entries reads 0x800, the same
        // bit as MF_SEPARATOR.
        if (HMENU sub = ::GetSubMenu(m_hMenu, pos)) {
            const auto handle = reinterpret_cast<UINT_PTR>(sub);
            d = take([handle](const CCtrlMenuData& e) { return e.id == handle; });
            if (!d) {
                d = std::make_unique<CCtrlMenuData>();
                d->text = text;
                // Masking to the low byte drops that entry count, which would otherwise be taken
                // for flags.
                d->flags = (state & 0xEF) | 0x510;
                d->id = handle;
                d->sharedImage = -1;
            } else if (!text.empty()) {
                d->text = text;
            }
            d->used = true;
            // The item data handed to the menu is the record itself.
            ::ModifyMenu(m_hMenu, UINT(pos), d->flags | MF_BYPOSITION | MF_OWNERDRAW | MF_POPUP,
                         handle, reinterpret_cast<const char*>(d.get()));
        } else if (state & MF_SEPARATOR) {
            d = take([](const CCtrlMenuData& e) { return e.id == 0; });
            if (!d) {
                d = std::make_unique<CCtrlMenuData>();
                d->flags = state | 0xD00;
            }
            d->used = true;
            ::ModifyMenu(m_hMenu, UINT(pos), d->flags | MF_BYPOSITION, 0,
                         reinterpret_cast<const char*>(d.get()));
        } else {
            const UINT id = GetMenuItemID(pos);
            d = take([id](const CCtrlMenuData& e) { return e.id == id; });
            if (!d) {
                d = std::make_unique<CCtrlMenuData>();
                d->id = id;
                d->sharedImage = FirstIndexOf(id);
                d->text = text;
                d->flags = state | 0x500;
            } else {
                // The state is taken afresh from the menu, so checks and greying done through the
                // plain calls reach the record.
                d->flags = state | MF_BYPOSITION | MF_OWNERDRAW;
                // An owner-drawn item may give back no string; the text in the record is then the
                // only one and must be kept.
                if (!text.empty())
                    d->text = text;
            }
            d->used = true;
            ::ModifyMenu(m_hMenu, UINT(pos), d->flags, id, reinterpret_cast<const char*>(d.get()));
        }
        collected.push_back(std::move(d));
    }
    // What is still in m_data belongs to items that have left the menu. Their own lists are
    // released before the assignment frees the records.
    for (auto& d : m_data)
        if (d && d->ownList)
            ImageList_Destroy(d->ownList);
    m_data = std::move(collected);
}

// Returns 1 and the text, or 0 and an empty string. A command is first traced to its menu and
// position, then read by the same method on that menu.
int CCtrlMenu::GetItemText(UINT idOrPosition, std::string& text, UINT flags) {
    text.clear();
    if (flags & MF_BYPOSITION) {
        auto* d = DataAt(int(idOrPosition));
        if (!d)
            return 0;
        text = Utf8((*d)->text);
        return 1;
    }
    int position = -1;
    CCtrlMenu* level = FindItem(idOrPosition, position);
    return level ? level->GetItemText(UINT(position), text, MF_BYPOSITION) : 0;
}

// ---------------------------------------------------------------------------
// Measuring and drawing

void CCtrlMenu::MeasureItem(MEASUREITEMSTRUCT* item) {
    auto* d = reinterpret_cast<CCtrlMenuData*>(item->itemData);
    if (!d)
        return;
    if (d->flags & MF_SEPARATOR) {
        item->itemWidth = 0;
        item->itemHeight = 3;
        return;
    }
    HFONT font = CreateMenuFont();
    HDC dc = CreateCompatibleDC(nullptr);
    // The font the items are drawn with; every class measures with it.
    HGDIOBJ old = SelectObject(dc, font);
    const std::string text = Utf8(d->text);
    int width = 0;
    if (SystemClass() == 0) {
        RECT r{0, 0, 0, 0};
        DrawText(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_CALCRECT);
        const int w = int(r.right - r.left);
        width = w + 3 + (d->text.empty() ? 0 : 3 * (w + 3) / int(d->text.size()));
    } else {
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
        width = int(size.cx);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    // Matches the text start in DrawXp, image width + 7 + 8. With 16-pixel images and a text of 60
    // this asks for 91, and the text drawn from 31 ends just there.
    item->itemWidth = UINT(width + g_imageSize.cx + kPadding + 8);
    // With images 15 high this is at least 22, and never less than the system's own menu height.
    item->itemHeight = UINT(std::max<int>(g_imageSize.cy + kPadding, GetSystemMetrics(SM_CYMENU)));
}

// Palette devices get the classic look, as does a program that asked for it through
// ForceClassicStyle; the softened colours of DrawXp need a true-colour display.
void CCtrlMenu::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item || !reinterpret_cast<CCtrlMenuData*>(item->itemData))
        return;
    if (g_forceClassic || (GetDeviceCaps(item->hDC, kRasterCaps) & kRcPalette))
        DrawClassic(item);
    else
        DrawXp(item);
}

void CCtrlMenu::DrawXp(DRAWITEMSTRUCT* item) {
    auto* d = reinterpret_cast<CCtrlMenuData*>(item->itemData);
    const bool xp = XpWithVisualStyles();
    const COLORREF background = DarkenRgb(GetSysColor(COLOR_WINDOW), 0.02);
    const COLORREF gutter =
        xp ? GetSysColor(COLOR_BTNFACE) : Tint(GetSysColor(COLOR_BTNFACE), 0.25);
    const COLORREF selection = Tint(GetSysColor(COLOR_HIGHLIGHT), xp ? 0.7 : 0.85);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF checkFill = Tint(highlight, 0.85), checkFillSelected = Tint(highlight, 0.55);
    const COLORREF greyText =
        xp ? GetSysColor(COLOR_GRAYTEXT) : Tint(GetSysColor(COLOR_GRAYTEXT), 0.4);

    const RECT r = item->rcItem;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    // The gutter, 23 pixels for images 16 wide. Everything that is text starts to the right of it.
    const int W = int(g_imageSize.cx) + kPadding;
    const bool grayed = item->itemState & ODS_GRAYED;
    // A greyed item is never highlighted here.
    const bool selected = !grayed && (item->itemState & ODS_SELECTED);
    const bool checked = item->itemState & ODS_CHECKED;

    std::unique_ptr<CCtrlMenuMemDC> mem;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    HDC dc = item->hDC;
    // A greyed item is composed off screen and copied over in one go when mem leaves scope.
    if (grayed) {
        mem = std::make_unique<CCtrlMenuMemDC>(item->hDC, r);
        dc = *mem;
        // A new DC doesn't have the menu font that the item's own DC comes with, so it is selected
        // here.
        font = CreateMenuFont();
        oldFont = SelectObject(dc, font);
    }

    const RECT column{L, T, L + W, B};
    if (d->flags & MF_SEPARATOR) {
        Fill(dc, r, background);
        Fill(dc, column, gutter);
        Frame(dc, column, gutter);
        EtchedLine(dc, L + W + 7, R, T + (B - T) / 2);
    } else {
        if (!selected) {
            Fill(dc, r, background);
            Frame(dc, r, background);
            Fill(dc, column, gutter);
            Frame(dc, column, gutter);
        } else {
            Fill(dc, r, selection);
            Frame(dc, r, highlight);
        }
        const RECT box{L + 1, T + 1, L + W - 2, B - 1};
        // Centres the image, halves rounded up: (23 - 16) / 2 gives 4, and in a row 22 high (22 -
        // 15) / 2 gives 4 as well.
        const int E = std::max(0, int((W - g_imageSize.cx) / 2.0 + 0.5));
        const int F = std::max(0, int((B - T - g_imageSize.cy) / 2.0 + 0.5));
        const int u = d->sharedImage;
        const bool variants = HasVariants(u, d->id);
        if (u >= 0) {
            // The order of the cases sets their rank: greyed before checked, checked before
            // selected. A checked item under the pointer therefore keeps its frame and only gets
            // the stronger fill.
            if (grayed) {
                if (variants)
                    ImageList_Draw(g_shared, u + 3, dc, L + E, T + F, ILD_NORMAL);
                else
                    DrawEmbossed(dc, ImageList_GetImage(g_shared, u), L + E, T + F, gutter);
            } else if (checked) {
                Fill(dc, box, selected ? checkFillSelected : checkFill);
                Frame(dc, box, highlight);
                ImageList_Draw(g_shared, u, dc, L + E - 1, T + F - 1, ILD_NORMAL);
            } else if (!selected) {
                Fill(dc, box, gutter);
                Frame(dc, box, gutter);
                ImageList_Draw(g_shared, variants ? u + 1 : u, dc, L + E, T + F, ILD_NORMAL);
            } else {
                Fill(dc, box, selection);
                if (variants) {
                    // The silhouette sits one pixel lower right and the image one pixel upper
                    // left, so the picture seems to rise from the bar.
                    ImageList_Draw(g_shared, u + 2, dc, L + E + 1, T + F + 1, ILD_NORMAL);
                    ImageList_Draw(g_shared, u, dc, L + E - 1, T + F - 1, ILD_NORMAL);
                } else {
                    ImageList_Draw(g_shared, u, dc, L + E, T + F, ILD_NORMAL);
                }
            }
        } else if (checked) {
            MENUITEMINFO info{};
            // For a menu item hwndItem holds the menu's handle, which is why it can be cast for
            // GetMenuItemInfo.
            info.cbSize = sizeof info;
            info.fMask = MIIM_CHECKMARKS;
            ::GetMenuItemInfo(reinterpret_cast<HMENU>(item->hwndItem), item->itemID, FALSE, &info);
            Fill(dc, box, selected ? checkFillSelected : checkFill);
            Frame(dc, box, highlight);
            const int bw = box.right - box.left, bh = box.bottom - box.top;
            // Places a mark about 6 pixels wide in the middle: a box of 20 gives 10 - 3 = 7. A box
            // narrower than the mark starts it at the edge.
            const int x = box.left + (bw < 6 ? 0 : bw / 2 - 3);
            const int y = box.top + (bh < 6 ? 0 : bh / 2 - 3);
            if (info.hbmpChecked)
                DrawMenuCheck(dc, x, y, GetSysColor(COLOR_MENUTEXT), true);
            else
                DrawMenuCheck(dc, x, y, GetSysColor(COLOR_MENUTEXT), false);
        }
        SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, grayed ? greyText : GetSysColor(COLOR_MENUTEXT));
        DrawItemText(dc, d->text, RECT{L + W + 8, T - 1, R, B - 1}, int(g_imageSize.cx));
    }
    // Must happen before mem is destroyed at the end of the method, as that deletes the DC the
    // font is selected in.
    if (font) {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
}

void CCtrlMenu::DrawClassic(DRAWITEMSTRUCT* item) {
    auto* d = reinterpret_cast<CCtrlMenuData*>(item->itemData);
    const COLORREF background =
        XpWithVisualStyles() ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_MENU);
    const RECT r = item->rcItem;
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const int iw = int(g_imageSize.cx), ih = int(g_imageSize.cy);
    const bool grayed = item->itemState & ODS_GRAYED;
    const bool selected = item->itemState & ODS_SELECTED;  // kept when greyed
    const bool checked = item->itemState & ODS_CHECKED;
    const bool edges = SystemClass() > 1;
    HDC dc = item->hDC;
    if (d->flags & MF_SEPARATOR) {
        Fill(dc, r, background);
        EtchedLine(dc, L, R, T + (B - T) / 2);
        return;
    }
    const int u = d->sharedImage;
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_CHECKMARKS;
    if (checked)
        ::GetMenuItemInfo(reinterpret_cast<HMENU>(item->hwndItem), item->itemID, FALSE, &info);
    if (!selected) {
        Fill(dc, r, background);
        Frame(dc, r, background);
    } else {
        // With an image or check mark the bar begins behind its box, at 21 for images 16 wide, so
        // that the box can show its own fill; otherwise it covers the row.
        Fill(dc, RECT{(u >= 0 || checked) ? L + iw + 5 : L, T, R, B}, GetSysColor(COLOR_HIGHLIGHT));
    }
    // Half of what the row has left beyond the image and a border of 2 on each side: (22 - 15 - 4)
    // / 2 = 1. Zero in rows too low for it.
    const int e = std::max(0, (B - T - ih - 4) / 2);
    const RECT inner{L + 1, T + e + 1, L + iw + 3, T + e + ih + 3};
    const RECT outer{L, T + e, L + iw + 4, T + e + ih + 4};
    if (u >= 0) {
        Frame(dc, inner, background);
        if (grayed) {
            Frame(dc, outer, background);
            const QImage image = ImageList_GetImage(g_shared, u);
            if (g_plainBitmap) {
                QImage greyed = ImageToBitmap(image);
                // Passing the background recolours the ground of the picture to the menu colour,
                // so no button-face square remains around it.
                pixvane::ctrlmenu::Grey(greyed, (long long)background);
                HIMAGELIST one = ImageList_Create(iw, ih, ILC_COLORDDB | ILC_MASK, 1, 1);
                ImageList_AddImage(one, greyed);
                ImageList_Draw(one, 0, dc, L + 2, T + e + 2, ILD_NORMAL);
                ImageList_Destroy(one);
            } else {
                DrawEmbossed(dc, image, L + 2, T + e + 2, background);
            }
        } else {
            if (selected) {
                Fill(dc, inner, background);
                if (edges)
                    Edge(dc, outer, !checked);
            } else if (checked) {
                Fill(dc, inner, Tint(background, 0.6));
                if (edges)
                    Edge(dc, outer, false);
            } else {
                Fill(dc, inner, background);
                Frame(dc, outer, background);
            }
            ImageList_Draw(g_shared, u, dc, L + 2, T + e + 2, ILD_NORMAL);
        }
    } else if (checked) {
        const RECT box{L + 1, T + e + 2, L + iw + 1, T + e + ih + 2};
        Fill(dc, box, selected ? background : Tint(background, 0.6));
        if (edges)
            Edge(dc, box, false);
        if (info.hbmpChecked)
            DrawMenuCheck(dc, box.left + 5, box.top + 4, GetSysColor(COLOR_MENUTEXT), true);
        else
            DrawMenuCheck(dc, box.left + 4, box.top + 4, GetSysColor(COLOR_MENUTEXT), false);
    }
    SetBkMode(dc, TRANSPARENT);
    const RECT text{L + iw + 9, T - 1, R, B - 1};
    if (grayed) {
        // On the highlight bar the greyed text takes the background colour and has no relief.
        if (selected) {
            ::SetTextColor(dc, background);
        } else {
            ::SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
            // The light copy, one pixel lower right, must be drawn before the grey text that goes
            // over it at the end of the method.
            DrawItemText(dc, d->text,
                         RECT{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1}, iw);
            ::SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        }
    } else {
        ::SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    }
    DrawItemText(dc, d->text, text, iw);
}

// ---------------------------------------------------------------------------

CCtrlMenuMemDC::CCtrlMenuMemDC(HDC target, const RECT& rect) : m_target(target), m_rect(rect) {
    // Sets up an off-screen bitmap for rect. When that can't be had, m_offScreen is not set and
    // the destructor copies nothing.
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (!target || w <= 0 || h <= 0)
        return;  // drawn straight into the target
    m_dc = CreateCompatibleDC(target);
    m_bitmap = CreateCompatibleBitmap(target, w, h);
    if (!m_dc || !m_bitmap) {
        // Either of the two may have been created although the other failed, so each is released
        // on its own.
        if (m_dc)
            DeleteDC(m_dc);
        if (m_bitmap)
            DeleteObject(m_bitmap);
        m_dc = nullptr;
        m_bitmap = nullptr;
        return;
    }
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    // Shifts the origin so that drawing code goes on using the target's coordinates: for a
    // rectangle starting at (0, 44), a pixel drawn there lands in the bitmap's corner. The bitmap
    // starts with undefined contents, so the drawing must cover all of rect.
    SetWindowOrgEx(m_dc, rect.left, rect.top, nullptr);
    m_offScreen = true;
}

CCtrlMenuMemDC::~CCtrlMenuMemDC() {
    if (!m_offScreen)
        return;
    // The source position is rect's corner and not (0, 0), because the shifted origin applies to
    // reading as well.
    BitBlt(m_target, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
           m_rect.bottom - m_rect.top, m_dc, m_rect.left, m_rect.top, SRCCOPY);
    // The bitmap can't be deleted while it is selected, so the old one goes back in first.
    SelectObject(m_dc, m_oldBitmap);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
}
