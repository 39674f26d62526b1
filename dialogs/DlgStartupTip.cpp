/*
 * Shows the lines of a text file one at a time, each wrapped into a painted panel. The dialog's
 * constructor opens the file, seeks to the saved offset and reads the first tip before there is a
 * window, so DoModal can decline at once. The Next button reads on, starting over at the end of
 * the file, and the destructor saves the offset reached. m_file is the state they share: once it
 * is null there is nothing more to read, and m_tip holds a message in place of a tip.
 */
#include "dialogs/DlgStartupTip.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>

#include "controls/ResourcePictures.h"
#include "platform/gdi/TextLayout.h"
#include "platform/ui/SysColor.h"
#include "platform/win/Profile.h"
#include "resources/ResourceLibrary.h"
#include "services/Settings.h"

namespace {

constexpr const char* kSection = "Tip";
constexpr UINT kStartUpList = 1004, kNext = 1001;
constexpr int kBand = 50, kTitleHeight = 30, kRule = 3;
constexpr COLORREF kBandColour = 0x848284, kBackground = 0xFFFFFF;
constexpr BYTE kRoman = 0x10, kSwiss = 0x20;  // font families

std::string Text(unsigned id) {
    std::string s;
    pixvane::res::LoadText(id, s);
    return s;
}

// Code points, for the wrap limit; the buffers count bytes.
int Characters(const std::string& s) {
    int n = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
    // letter adds 1.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// A word that would not fit a line's buffer with its blank and the
// terminating zero is cut, at a character's start.
std::string CutToFit(std::string word) {
    constexpr size_t kMax = CStartupTip::kLineBytes - 2;
    if (word.size() <= kMax)
        return word;
    size_t end = kMax;
    // word[end] is the first byte to be cut off. If it continues a character, the cut would split
    // that character, so it moves back to the lead byte: with a two-byte letter at 97 and 98, end
    // goes from 98 to 97 and the whole letter is dropped.
    while (end > 0 && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80)
        --end;
    word.resize(end);
    return word;
}

// One line of the file without its line end; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
    }
    // Takes off what a CR LF line end leaves behind.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // A blank line still returns true with an empty string, and so does a last line without a line
    // end. Only a call that reads no byte at all returns false.
    return any;
}

// The file of that name in folder, its case as it is on disk; the name
// itself when none matches.
std::string FindNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty walk instead of an exception, and the
    // name is returned as it came.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string found = entry.path().filename().string();
        // The sizes are compared first because std::equal takes no end for the second string and
        // would run past a shorter name.
        if (found.size() == name.size() &&
            std::equal(found.begin(), found.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return folder + found;
    }
    return folder + name;
}

std::string& TipFolder() {
    static std::string folder;
    return folder;
}

// The caller owns the font and has to delete it.
HFONT MakeFont(const char* face, int height, LONG weight, BYTE family) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = family;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return CreateFontIndirect(&lf);
}

}  // namespace

// ---- the display

CStartupTip::~CStartupTip() {
    DestroyWindow();
    if (m_icon)
        DestroyIcon(m_icon);
}

// Fills lines greedily, with c as the number of characters on the current line, each word counted
// with its blank. At c = 38 a word of 10 gives 49 and stays; at c = 39 it gives 50, so it opens
// the next line and c restarts at 11.
void CStartupTip::SetTipText(const char* text) {
    for (std::string& line : m_lines)
        line.clear();
    m_lineCount = 0;
    int c = 0;
    int current = 0;
    const std::string all = text ? text : "";
    size_t at = 0;
    for (;;) {
        while (at < all.size() && all[at] == ' ')
            ++at;
        if (at >= all.size())
            break;
        // After the last word find returns npos, which min turns into the end of the text.
        const size_t end = std::min(all.find(' ', at), all.size());
        const std::string word = CutToFit(all.substr(at, end - at));
        at = end;
        const int length = Characters(word);
        c += length + 1;
        if (c < kWrap) {
            // Once a word has been dropped on the last line, c stays at or above kWrap, so no
            // shorter word from further on can slip in after the gap.
            m_lines[size_t(current)] += word + ' ';
        } else if (current < kLines - 1) {
            ++current;
            c = length + 1;
            m_lines[size_t(current)] += word + ' ';
        }  // on the last line the word is dropped
    }
    // c is still 0 when the text was empty or all blanks, and then the count stays 0.
    if (c > 0)
        m_lineCount = current + 1;
    Invalidate();
}

void CStartupTip::SetIcon(unsigned iconId) {
    // The display owns its icon, so the old one is destroyed before the new one takes its place.
    if (m_icon)
        DestroyIcon(m_icon);
    m_iconId = iconId;
    m_icon = LoadResourceIcon(iconId);
    Invalidate();
}

BOOL CStartupTip::OnEraseBkgnd(HDC dc) {
    RECT client;
    GetClientRect(&client);
    HBRUSH white = CreateSolidBrush(kBackground);
    FillRect(dc, &client, white);
    DeleteObject(white);
    // TRUE says the background is done, so no default erase follows.
    return TRUE;
}

void CStartupTip::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(&ps);
    RECT client;
    GetClientRect(&client);
    const int W = client.right, H = client.bottom;
    HBRUSH band = CreateSolidBrush(kBandColour);
    RECT left{0, 0, kBand, H};
    FillRect(dc, &left, band);
    // 50 / 2 - 16 = 9 centres a 32-pixel icon in the band, with 9 pixels on either side.
    if (m_icon)
        DrawIcon(dc, kBand / 2 - 16, 6, m_icon);
    RECT rule{kBand, kTitleHeight, W, kTitleHeight + kRule};
    FillRect(dc, &rule, band);
    DeleteObject(band);

    SetBkColor(dc, kBackground);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HFONT title = MakeFont("Times New Roman", 22, FW_BOLD, kRoman);
    HFONT body = MakeFont("Arial", 16, FW_NORMAL, kSwiss);
    HGDIOBJ old = SelectObject(dc, title);
    const std::string heading = Text(10385);
    RECT titleRect{kBand + 5, 5, W - 5, kTitleHeight};
    DrawText(dc, heading.c_str(), int(heading.size()), &titleRect,
             DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(dc, body);
    for (int i = 0; i < kLines; ++i) {
        const std::string& line = m_lines[size_t(i)];
        if (line.empty())
            continue;
        // Lines are 16 pixels apart, the height of the body font, so the tenth starts at 38 + 144
        // = 182.
        RECT r{kBand + 5, 38 + 16 * i, W - 5, H};
        DrawText(dc, line.c_str(), int(line.size()), &r, DT_SINGLELINE | DT_NOPREFIX);
    }
    // The fonts may not be deleted while selected into the device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(title);
    DeleteObject(body);
    // The border (WS_BORDER).
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
    // Drawn last, since the band would otherwise cover the frame's left part.
    FrameRect(dc, &client, frame);
    DeleteObject(frame);
    EndPaint(&ps);
}

// ---- the dialog

void CDlgStartupTip::SetTipFolder(std::string folder) {
    // The file name is simply appended to the folder, hence the slash. An empty folder stays
    // empty, as that is the sign for the program folder.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    TipFolder() = std::move(folder);
}

CDlgStartupTip::CDlgStartupTip(CWnd* parent) : CDlgWhite(109, parent) {
    m_startUp = int(GetProfileInt(kSection, "StartUp", 1));
    long position = long(int(GetProfileInt(kSection, "FilePos", 0)));
    std::string folder = TipFolder();
    if (folder.empty())
        GetProgramFolder(folder);
    const std::string name = Text(10155);
    // The exact name is tried first; the search through the folder is for file systems that tell
    // upper from lower case.
    m_file = std::fopen((folder + name).c_str(), "r");
    if (!m_file)
        m_file = std::fopen(FindNoCase(folder, name).c_str(), "r");
    if (!m_file) {
        m_tip = Text(10386);
        return;
    }
    struct stat status {};
    if (fstat(fileno(m_file), &status) != 0)
        return;
    // Written as the original wrote its 32-bit time.
    const std::string stamp = std::to_string(long(std::int32_t(std::uint32_t(status.st_mtime))));
    // An offset saved for another state of the file could land in the middle of a tip, so a
    // changed stamp starts over at 0. On a first run the stored stamp is empty and differs as
    // well.
    if (stamp != GetProfileString(kSection, "TimeStamp", "")) {
        position = 0;
        WriteProfileString(kSection, "TimeStamp", stamp.c_str());
    }
    if (std::fseek(m_file, position, SEEK_SET) != 0) {
        m_tip = Text(10384);
        std::fclose(m_file);
        m_file = nullptr;
        return;
    }
    ReadNextTip();
}

CDlgStartupTip::~CDlgStartupTip() {
    if (m_file) {
        // The offset is just past the last line read, so the next dialog begins with the tip after
        // it. As the constructor already reads one tip, a dialog that is never shown moves on by
        // one too.
        const long position = std::ftell(m_file);
        if (position >= 0)
            WriteProfileInt(kSection, "FilePos", int(position));
        CloseFile();
    }
    DestroyWindow();
}

void CDlgStartupTip::CloseFile() {
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void CDlgStartupTip::ReadNextTip() {
    if (!m_file)
        return;
    if (ReadLine(m_file, m_tip))
        return;
    // At the end of the file the tips start again from the top. If that read fails too, the file
    // has no lines; closing it turns later calls into no-ops and keeps the destructor from saving
    // an offset.
    std::rewind(m_file);
    if (ReadLine(m_file, m_tip))
        return;
    CloseFile();
    m_tip = Text(10386);
}

INT_PTR CDlgStartupTip::DoModal() {
    if (!m_file)
        return IDCANCEL;
    return CDialog::DoModal();
}

int CDlgStartupTip::OnCreate() {
    if (CDialog::OnCreate() == -1)
        return -1;
    // The rectangle is only a placeholder; OnSize gives the display its real one.
    m_display.Create("", WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 10, 20, 20}, this);
    return 0;
}

BOOL CDlgStartupTip::OnInitDialog() {
    CDialog::OnInitDialog();
    RECT client;
    GetClientRect(&client);
    const int cx = client.right, cy = client.bottom;
    m_startUpList.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST,
                         RECT{10, cy - 34, 200, cy - 10}, this, kStartUpList);
    std::string next = "&Next Tip";
    m_next.Create(next.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                  RECT{cx - 190, cy - 36, cx - 100, cy - 10}, this, kNext);
    std::string close = "Close";
    m_close.Create(close.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                   RECT{cx - 90, cy - 36, cx - 10, cy - 10}, this, IDCANCEL);
    if (!m_file)
        m_next.EnableWindow(FALSE);
    m_display.SetTipText(m_tip.c_str());
    m_display.SetIcon(127);
    m_startUpList.AddString(Text(10477).c_str());
    m_startUpList.AddString(Text(10478).c_str());
    m_startUpList.SetCurSel(m_startUp ? 0 : 1);
    // Called by hand so that the display, made earlier in OnCreate, gets its place whether or not
    // a size message follows.
    OnSize(SIZE_RESTORED, cx, cy);
    m_close.SetFocus();
    // FALSE because the focus has been set here and the default must not move it.
    return FALSE;
}

void CDlgStartupTip::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // Sizes may come before OnCreate has made the display. Its bottom edge lies at cy - 40, just
    // above the buttons, which start at cy - 36.
    if (m_display.GetSafeHwnd())
        m_display.MoveWindow(10, 10, cx - 20, cy - 50);
}

BOOL CDlgStartupTip::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kNext && HIWORD(wParam) == BN_CLICKED) {
        ReadNextTip();
        m_display.SetTipText(m_tip.c_str());
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// The Close button carries IDCANCEL, so closing ends up here, the one place where the start-up
// choice is stored. The list is read before the base class ends the dialog.
void CDlgStartupTip::OnCancel() {
    m_startUp = m_startUpList.GetCurSel() == 0 ? 1 : 0;
    WriteProfileInt(kSection, "StartUp", m_startUp);
    CDialog::OnCancel();
}
