/*
 * Translates between blocks of global memory in numbered formats and Qt's MIME data, and runs the
 * clipboard's cycle of open, empty, put, get and close on top of that. PutFormat, OffersFormat and
 * TakeFormat do the translating and keep no clipboard state. The cycle shares one ClipboardState:
 * puts gather in building and go to the desktop as a copy, while blocks given to readers stay in
 * handedOut until they are freed. OpenClipboard must come first, and CloseClipboard ends the loan
 * of those blocks. Names of registered formats live in a separate table under its own lock.
 */
#include "platform/ui/Clipboard.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "platform/win/Window.h"

namespace {

// Locks a block for the life of the view; size 0 and data null for an
// unknown block.
class Locked {
public:
    // A null from GlobalLock is kept as the mark that nothing was locked: the destructor then
    // skips the unlock, so locks and unlocks pair up.
    explicit Locked(HGLOBAL block) : m_block(block) {
        m_data = static_cast<std::byte*>(GlobalLock(block));
        m_size = m_data ? GlobalSize(block) : 0;
    }
    ~Locked() {
        if (m_data)
            GlobalUnlock(m_block);
    }
    // A copy would unlock the block a second time for a single lock.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    std::byte* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    HGLOBAL m_block;
    std::byte* m_data = nullptr;
    std::size_t m_size = 0;
};

// The new block is the caller's to free; null means the allocation failed. With size 0 nothing is
// locked or copied.
HGLOBAL BlockOf(const void* bytes, std::size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block)
        return nullptr;
    if (size) {
        Locked view(block);
        std::memcpy(view.data(), bytes, size);
    }
    return block;
}

// byFormat is read and written with lock held.
struct Names {
    std::mutex lock;
    std::map<UINT, std::string> byFormat;
};

Names& RegisteredNames() {
    static Names names;
    return names;
}

// Returns a copy, so the caller needs no lock afterwards. An empty result means the number did not
// come through RegisterClipboardFormat.
std::string NameOf(UINT format) {
    Names& n = RegisteredNames();
    std::lock_guard<std::mutex> hold(n.lock);
    auto it = n.byFormat.find(format);
    return it == n.byFormat.end() ? std::string() : it->second;
}

// The MIME type of a registered format: its name without case, with what a
// MIME type may not hold percent-encoded.
QString MimeOfRegistered(UINT format) {
    const std::string name = NameOf(format);
    if (name.empty())
        return QString();
    // Folding comes before encoding, so spellings that differ in case meet in one type: "My Data"
    // and "MY DATA" both end in "my%20data".
    const QByteArray folded = QString::fromUtf8(name).toCaseFolded().toUtf8();
    return QStringLiteral("application/x-pixvane-") +
           QString::fromLatin1(folded.toPercentEncoding("._+"));
}

QString WindowsLineEnds(QString text) {
    // Pairs are reduced to LF first, otherwise a CR LF already in the text would grow to CR CR LF.
    // "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

QString UnixLineEnds(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// GNOME's file manager copies files as an action line ("copy" or "cut")
// followed by one URL a line, sometimes without a text/uri-list beside it.
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// A proper URL list wins; GNOME's own format is looked at when there is none.
QList<QUrl> FileUrls(const QMimeData* mime) {
    if (mime->hasUrls())
        return mime->urls();
    QList<QUrl> urls;
    if (!mime->hasFormat(kGnomeCopiedFiles))
        return urls;
    const QList<QByteArray> lines = mime->data(kGnomeCopiedFiles).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            urls.push_back(QUrl::fromEncoded(lines[i].trimmed()));
    return urls;
}

// URLs that are not local files are left out, so a list of web addresses gives no paths and
// CF_HDROP is not offered for it.
std::vector<std::string> LocalFiles(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime)
        return paths;
    for (const QUrl& url : FileUrls(mime))
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

// The user-interface thread's only.
struct ClipboardState {
    bool open = false;
    // What was put since the clipboard was opened or emptied; a copy of it
    // goes to the desktop after every change.
    std::unique_ptr<QMimeData> building;
    // Emptied while open: reads see what was put since. The desktop's
    // clipboard changes hands in one step when the first block is put (on X
    // a program that sees the selection go to no one first keeps believing
    // it owns it), and is cleared at the close only if nothing was put.
    bool emptied = false;
    // Blocks lent out by GetClipboardData, one per format. They belong to the clipboard, so the
    // reader must not free them.
    std::unordered_map<UINT, HGLOBAL> handedOut;

    void FreeHandedOut() {
        for (auto& [format, block] : handedOut)
            GlobalFree(block);
        handedOut.clear();
    }
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

// Null when there is no application object or it is not a QGuiApplication. OpenClipboard refuses
// in that case, which is why code that runs while open uses the result unchecked.
QClipboard* Desktop() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

}  // namespace

namespace pixvane::ui {

// The block stays the caller's whatever the result. Both text formats set the same text, so the
// later of two puts decides it.
bool PutFormat(QMimeData& mime, UINT format, HGLOBAL block) {
    Locked view(block);
    if (!view.data())
        return false;
    const char* bytes = reinterpret_cast<const char*>(view.data());
    switch (format) {
        case CF_TEXT: {
            // The text ends at its first zero or at the end of the block, so a missing terminator
            // does not lead past the block.
            const std::size_t n = strnlen(bytes, view.size());
            mime.setText(UnixLineEnds(QString::fromUtf8(bytes, qsizetype(n))));
            return true;
        }
        case CF_UNICODETEXT: {
            const auto* units = reinterpret_cast<const char16_t*>(view.data());
            // Counts whole 16-bit units: a block of 7 bytes gives 3, and the odd last byte is
            // ignored.
            const std::size_t max = view.size() / 2;
            std::size_t n = 0;
            while (n < max && units[n])
                ++n;
            mime.setText(UnixLineEnds(QString::fromUtf16(units, qsizetype(n))));
            return true;
        }
        case CF_HDROP: {
            if (view.size() < sizeof(DROPFILES))
                return false;
            QList<QUrl> urls;
            for (const std::string& path : ReadDropFiles(block))
                urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
            mime.setUrls(urls);
            // Two files give "copy" and then one line for each URL, with no newline after the
            // last.
            QByteArray gnome("copy");
            for (const QUrl& url : urls)
                gnome += '\n' + url.toEncoded();
            mime.setData(kGnomeCopiedFiles, gnome);
            return true;
        }
        default: {
            const QString type = MimeOfRegistered(format);
            if (type.isEmpty())
                return false;
            // A registered format has no terminator to look for, so the block is taken at the full
            // size GlobalSize reports.
            mime.setData(type, QByteArray(bytes, qsizetype(view.size())));
            return true;
        }
    }
}

// Both text formats are offered whenever there is text, whichever of them was put, since
// TakeFormat can make either from it.
bool OffersFormat(const QMimeData* mime, UINT format) {
    if (!mime)
        return false;
    switch (format) {
        case CF_TEXT:
        case CF_UNICODETEXT:
            return mime->hasText();
        case CF_HDROP:
            return !LocalFiles(mime).empty();
        default: {
            const QString type = MimeOfRegistered(format);
            return !type.isEmpty() && mime->hasFormat(type);
        }
    }
}

HGLOBAL TakeFormat(const QMimeData* mime, UINT format) {
    // This also turns away a null mime and an unregistered format, so the cases below need no
    // checks of their own.
    if (!OffersFormat(mime, format))
        return nullptr;
    switch (format) {
        case CF_TEXT: {
            const QByteArray text = WindowsLineEnds(mime->text()).toUtf8();
            // The extra byte takes along the zero that QByteArray keeps after its data: "ab" gives
            // a block of 3 bytes.
            return BlockOf(text.constData(), std::size_t(text.size()) + 1);
        }
        case CF_UNICODETEXT: {
            const QString text = WindowsLineEnds(mime->text());
            // Two bytes a unit, terminator included: "ab" gives (2 + 1) * 2 = 6 bytes.
            return BlockOf(text.utf16(), (std::size_t(text.size()) + 1) * 2);
        }
        case CF_HDROP:
            return MakeDropFiles(LocalFiles(mime), POINT{0, 0}, FALSE);
        default: {
            const QByteArray bytes = mime->data(MimeOfRegistered(format));
            return BlockOf(bytes.constData(), std::size_t(bytes.size()));
        }
    }
}

HGLOBAL MakeDropFiles(const std::vector<std::string>& paths, POINT pt, BOOL nonClient) {
    // The header, the closing zero, then each path with its own zero: "/a" and "/bc" need 20 + 1 +
    // 3 + 4 = 28 bytes.
    std::size_t size = sizeof(DROPFILES) + 1;
    for (const std::string& p : paths)
        size += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, size);
    if (!block)
        return nullptr;
    Locked view(block);
    const DROPFILES header{sizeof(DROPFILES), pt, nonClient, FALSE};
    std::memcpy(view.data(), &header, sizeof header);
    std::byte* at = view.data() + sizeof header;
    for (const std::string& p : paths) {
        std::memcpy(at, p.data(), p.size());
        at += p.size() + 1;  // the zero comes from the zero fill
    }
    return block;
}

std::vector<std::string> ReadDropFiles(HGLOBAL block) {
    std::vector<std::string> paths;
    Locked view(block);
    if (view.size() < sizeof(DROPFILES))
        return paths;
    DROPFILES header;
    std::memcpy(&header, view.data(), sizeof header);
    // The offset comes from the block itself, so it must lie behind the header and not past the
    // end. An offset equal to the size passes and yields no paths.
    if (header.pFiles < sizeof header || header.pFiles > view.size())
        return paths;
    // Paths end at their zero; a last one that runs to the end of the block
    // ends there, so a damaged block is never read beyond.
    if (header.fWide) {
        const std::size_t units = (view.size() - header.pFiles) / 2;
        std::u16string all(units, u'\0');
        std::memcpy(all.data(), view.data() + header.pFiles, units * 2);
        for (std::size_t i = 0; i < units && all[i];) {
            std::size_t end = all.find(u'\0', i);
            if (end == std::u16string::npos)
                end = units;
            paths.push_back(QString::fromUtf16(all.data() + i, qsizetype(end - i)).toStdString());
            i = end + 1;
        }
    } else {
        const char* all = reinterpret_cast<const char*>(view.data()) + header.pFiles;
        const std::size_t n = view.size() - header.pFiles;
        // An empty path ends the list. For "/a", "/bc" and the closing zero n is 8; i goes 0, 3,
        // 7, and the zero at 7 stops the loop.
        for (std::size_t i = 0; i < n && all[i];) {
            const std::size_t len = strnlen(all + i, n - i);
            paths.emplace_back(all + i, len);
            i += len + 1;
        }
    }
    return paths;
}

}  // namespace pixvane::ui

// The window is ignored: being open is one flag for the process, and a second open fails until
// CloseClipboard.
BOOL OpenClipboard(HWND) {
    ClipboardState& s = State();
    if (s.open || !Desktop())
        return FALSE;
    s.open = true;
    s.emptied = false;
    s.building.reset();
    return TRUE;
}

BOOL CloseClipboard() {
    ClipboardState& s = State();
    if (!s.open)
        return FALSE;
    s.open = false;
    if (s.emptied && s.building && s.building->formats().isEmpty())
        Desktop()->clear();
    s.emptied = false;
    s.building.reset();
    s.FreeHandedOut();
    return TRUE;
}

BOOL EmptyClipboard() {
    ClipboardState& s = State();
    if (!s.open)
        return FALSE;
    // Blocks read before the emptying are freed here, so pointers into them end with this call.
    s.FreeHandedOut();
    s.building = std::make_unique<QMimeData>();
    s.emptied = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE mem) {
    ClipboardState& s = State();
    if (!s.open || !mem)
        return nullptr;
    // Without EmptyClipboard the gathering starts blank, so the first put replaces all of the
    // other program's content and later ones add to it.
    if (!s.building)
        s.building = std::make_unique<QMimeData>();
    if (!pixvane::ui::PutFormat(*s.building, format, mem))
        return nullptr;
    // A block lent out earlier in this format holds the old content; dropping it makes the next
    // GetClipboardData build a new one.
    auto it = s.handedOut.find(format);
    if (it != s.handedOut.end()) {
        GlobalFree(it->second);
        s.handedOut.erase(it);
    }
    // setMimeData takes ownership of what it is given, so it gets a copy and building remains ours
    // for further puts.
    auto* copy = new QMimeData;
    for (const QString& type : s.building->formats())
        copy->setData(type, s.building->data(type));
    Desktop()->setMimeData(copy);
    // The desktop may refuse us the clipboard (on X a request older than
    // the last change of owner); then nothing was put.
    if (Desktop()->mimeData() != copy)
        return nullptr;
    // Its content lives on in the desktop's clipboard.
    GlobalFree(mem);
    // The block is already freed, so this value signals success and must not be locked.
    return mem;
}

HANDLE GetClipboardData(UINT format) {
    ClipboardState& s = State();
    if (!s.open)
        return nullptr;
    // Reading a format twice gives the same block, so pointers from the first read stay good.
    auto it = s.handedOut.find(format);
    if (it != s.handedOut.end())
        return it->second;
    const QMimeData* source = s.emptied ? s.building.get() : Desktop()->mimeData();
    HGLOBAL block = pixvane::ui::TakeFormat(source, format);
    if (block)
        s.handedOut.emplace(format, block);
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    ClipboardState& s = State();
    if (s.open && s.emptied)
        return pixvane::ui::OffersFormat(s.building.get(), format);
    // This may be asked without opening the clipboard, so Desktop() can be null here.
    QClipboard* clipboard = Desktop();
    return clipboard && pixvane::ui::OffersFormat(clipboard->mimeData(), format);
}

UINT RegisterClipboardFormat(const char* name) {
    const UINT format = RegisterWindowMessage(name);
    if (!format)
        return 0;
    Names& n = RegisteredNames();
    std::lock_guard<std::mutex> hold(n.lock);
    // emplace keeps an existing entry, so the first spelling registered is the one
    // GetClipboardFormatName reports.
    n.byFormat.emplace(format, name);
    return format;
}

int GetClipboardFormatName(UINT format, char* name, int maxCount) {
    const std::string known = NameOf(format);
    if (known.empty() || !name || maxCount <= 0)
        return 0;
    // One byte is kept for the zero: "Rich Text" with maxCount 5 gives min(9, 4) = 4, so name
    // receives "Rich" and 4 is returned.
    const int n = std::min(int(known.size()), maxCount - 1);
    std::memcpy(name, known.data(), std::size_t(n));
    name[n] = '\0';
    return n;
}
