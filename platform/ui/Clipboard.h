#pragma once

// The clipboard, over the desktop's (QClipboard), so that other programs
// and other instances of ours see what is copied. Windows' formats travel
// as MIME types: CF_TEXT (UTF-8, this system's 8-bit text) and
// CF_UNICODETEXT (UTF-16) as text/plain, with Windows' CR LF line ends
// turned into LF on the way out and back on the way in; CF_HDROP, the
// dropped-files block, as text/uri-list of local files; a registered format
// as bytes under a MIME type of ours named after it, so two processes that
// register the same name exchange it. Other formats are refused.
//
// The clipboard belongs to the user-interface thread; without a
// QGuiApplication it cannot be opened.

#include <string>
#include <vector>

#include "platform/ui/Messages.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Types.h"

class QMimeData;
class QString;

using CLIPFORMAT = WORD;

constexpr UINT CF_TEXT = 1, CF_UNICODETEXT = 13, CF_HDROP = 15;

// The dropped-files block: this header, then the paths, each ended by a
// zero, then one more zero. The same 20 bytes on every platform.
struct DROPFILES {
    DWORD pFiles;  // offset of the first path
    POINT pt;      // where the files were dropped
    BOOL fNC;      // in the non-client area
    BOOL fWide;    // paths in UTF-16 (else 8-bit)
};
static_assert(sizeof(DROPFILES) == 20);

// FALSE while the clipboard is open already (by any window).
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Empties the clipboard; only while open. The desktop's clipboard goes to us
// with the first block put, or is cleared at the close if none was.
BOOL EmptyClipboard();
// Adds the block in that format (after EmptyClipboard, or in place of what
// another program put there); the clipboard owns it from then on. Null,
// and the block still the caller's, when the clipboard is not open, the
// format is refused, the block is unknown or the desktop refused us its
// clipboard.
HANDLE SetClipboardData(UINT format, HANDLE mem);
// The clipboard's block in that format, owned by the clipboard: valid until
// the clipboard is emptied or closed. Null when not open or not offered.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// Same name (compared without case) gives the same number, shared with
// RegisterWindowMessage as in Windows; 0 for an empty name.
UINT RegisterClipboardFormat(const char* name);
// The registered name copied into name (at most maxCount - 1 bytes and a
// zero); its length, 0 for a format that was not registered.
int GetClipboardFormatName(UINT format, char* name, int maxCount);

namespace pixvane::ui {

// Formats as MIME data, shared by the clipboard and drag and drop.
// Adds the block's content in that format; false when the format is refused
// or the block unknown.
bool PutFormat(QMimeData& mime, UINT format, HGLOBAL block);
bool OffersFormat(const QMimeData* mime, UINT format);
// A new block (the caller's) with the content in that format; null when not
// offered.
HGLOBAL TakeFormat(const QMimeData* mime, UINT format);

// A dropped-files block of 8-bit (UTF-8) paths.
HGLOBAL MakeDropFiles(const std::vector<std::string>& paths, POINT pt, BOOL nonClient);
// The paths of a dropped-files block (8-bit or wide), as UTF-8; empty for a
// block that is no such record.
std::vector<std::string> ReadDropFiles(HGLOBAL block);

}  // namespace pixvane::ui
