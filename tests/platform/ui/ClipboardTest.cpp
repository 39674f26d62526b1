/*
 * Checks Windows-style clipboard calls that are backed by Qt's desktop clipboard. Helpers turn
 * byte vectors into global memory blocks and back, so that whole contents can be compared at once.
 * Data goes in through Put, is looked at as another program would see it through Desktop, and
 * returns through Get; other programs are played by setting Qt's clipboard directly. Setting,
 * getting and emptying work only between OpenClipboard and CloseClipboard, and a block belongs to
 * the clipboard only once SetClipboardData has accepted it.
 */
#include "platform/ui/Clipboard.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

// The caller owns the result and must free it unless SetClipboardData accepts it.
HGLOBAL Block(const Bytes& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

Bytes Read(HGLOBAL block) {
    const auto* data = static_cast<const unsigned char*>(GlobalLock(block));
    // The length comes from GlobalSize, not from a terminator, so zeros inside and at the end are
    // kept.
    Bytes bytes(data, data + GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

Bytes Of(const std::string& s, std::size_t zeros) {
    Bytes b(s.begin(), s.end());
    b.resize(b.size() + zeros, 0);
    return b;
}

// Copies the UTF-16 units in the machine's own byte order and adds a two-byte terminator.
Bytes Of(const std::u16string& s) {
    Bytes b(reinterpret_cast<const unsigned char*>(s.data()),
            reinterpret_cast<const unsigned char*>(s.data() + s.size()));
    b.resize(b.size() + 2, 0);
    return b;
}

// Builds a dropped-files block: the header, whose first field is the offset of the list, then each
// path with its zero, then one more zero to end the list. For "/tmp/x" the list takes 6 + 1 + 1 =
// 8 bytes, or 12 + 2 + 2 = 16 when wide.
Bytes DropFiles(const std::vector<std::string>& paths, DWORD wide = 0) {
    Bytes b(sizeof(DROPFILES), 0);
    const DROPFILES header{sizeof(DROPFILES), POINT{0, 0}, FALSE, BOOL(wide)};
    std::memcpy(b.data(), &header, sizeof header);
    for (const std::string& p : paths) {
        if (wide) {
            const Bytes w = Of(QString::fromStdString(p).toStdU16String());
            b.insert(b.end(), w.begin(), w.end());
        } else {
            b.insert(b.end(), p.begin(), p.end());
            b.push_back(0);
        }
    }
    b.resize(b.size() + (wide ? 2 : 1), 0);
    return b;
}

const QMimeData* Desktop() {
    return QGuiApplication::clipboard()->mimeData();
}

bool Put(UINT format, const Bytes& bytes) {
    if (!OpenClipboard(nullptr))
        return false;
    // Clears earlier contents, so that what a test finds afterwards comes from this one format.
    EmptyClipboard();
    const bool ok = SetClipboardData(format, Block(bytes)) != nullptr;
    CloseClipboard();
    return ok;
}

// Gives an empty vector both when the clipboard can't be opened and when the format is absent. The
// bytes are copied out before closing, because the block stays the clipboard's.
Bytes Get(UINT format) {
    Bytes bytes;
    if (!OpenClipboard(nullptr))
        return bytes;
    if (HANDLE block = GetClipboardData(format))
        bytes = Read(block);
    CloseClipboard();
    return bytes;
}

}  // namespace

// What the program copies reaches the desktop in the MIME types other
// programs read, and comes back byte for byte.
TEST(Clipboard, FormatsTravelAsTheDesktopsTypes) {
    const UINT albumItems = RegisterClipboardFormat("PXVN_ALBUMITEMS");
    ASSERT_NE(albumItems, 0u);
    // Names are matched without regard to case, so this yields the same number and no second
    // format.
    EXPECT_EQ(RegisterClipboardFormat("pxvn_albumitems"), albumItems);
    char name[8];
    // Eight bytes hold seven characters and the terminator; the longer name is cut, and the
    // terminator isn't counted in the result.
    EXPECT_EQ(GetClipboardFormatName(albumItems, name, sizeof name), 7);
    EXPECT_STREQ(name, "PXVN_AL");

    const std::vector<std::string> files = {"/tmp/a b.jpg", "/tmp/\xce\xa9/c.png"};
    struct Case {
        const char* what;
        UINT format;
        Bytes bytes;
        std::function<bool(const QMimeData*)> desktopSees;
    } cases[] = {
        {"8-bit text, Windows line ends", CF_TEXT, Of("one\r\ntwo \xc3\xbc", 1),
         [](const QMimeData* m) { return m->text() == QString::fromUtf8("one\ntwo \xc3\xbc"); }},
        {"UTF-16 text beyond the BMP", CF_UNICODETEXT, Of(u"\u00dc \U0001F600\r\n"),
         [](const QMimeData* m) {
             return m->text() == QString::fromUtf8("\xc3\x9c \xf0\x9f\x98\x80\n");
         }},
        {"dropped files", CF_HDROP, DropFiles(files),
         [](const QMimeData* m) {
             return m->urls() == QList<QUrl>{QUrl::fromLocalFile("/tmp/a b.jpg"),
                                             QUrl::fromLocalFile(
                                                 QString::fromUtf8("/tmp/\xce\xa9/c.png"))} &&
                    m->data("x-special/gnome-copied-files") ==
                        "copy\nfile:///tmp/a%20b.jpg\nfile:///tmp/%CE%A9/c.png";
         }},
        // Zero bytes inside and at the end are data, and the length is kept.
        {"a registered format", albumItems, Bytes{2, 0, 0, 0, 0xFF, 0xFE, 0, 7, 0},
         [](const QMimeData* m) {
             // The MIME type carries the name in lower case. The length 9 is given because the
             // data has zeros that would otherwise end the literal early.
             return m->data("application/x-pixvane-pxvn_albumitems") ==
                    QByteArray("\x02\0\0\0\xff\xfe\0\x07\0", 9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Put(c.format, c.bytes));
        ASSERT_NE(Desktop(), nullptr);
        EXPECT_TRUE(c.desktopSees(Desktop()));
        EXPECT_TRUE(IsClipboardFormatAvailable(c.format));
        // Line ends went out to the desktop as \n, yet the block must come back with its \r\n and
        // terminator.
        EXPECT_EQ(Get(c.format), c.bytes);
    }
    // A wide block is read as well, and offered back in 8-bit form.
    ASSERT_TRUE(Put(CF_HDROP, DropFiles(files, TRUE)));
    // The block went in wide but is expected back narrow: the paths are kept, not the block's
    // original form.
    EXPECT_EQ(Get(CF_HDROP), DropFiles(files));

    // Text from another program: CF_TEXT and CF_UNICODETEXT, no files; a
    // list of web addresses holds no files either.
    QGuiApplication::clipboard()->setText("x\ny");
    // A bare \n from the desktop becomes \r\n, and a terminator is added.
    EXPECT_EQ(Get(CF_TEXT), Of("x\r\ny", 1));
    EXPECT_EQ(Get(CF_UNICODETEXT), Of(u"x\r\ny"));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
    EXPECT_FALSE(IsClipboardFormatAvailable(albumItems));
    // GNOME's file manager may offer its own list alone.
    auto* gnome = new QMimeData;
    gnome->setData("x-special/gnome-copied-files", "cut\nfile:///tmp/a%20b.jpg\n");
    QGuiApplication::clipboard()->setMimeData(gnome);
    // The leading verb is not taken for a path, and %20 is decoded to a space. The clipboard owns
    // the QMimeData after setMimeData, so the test doesn't delete it.
    EXPECT_EQ(Get(CF_HDROP), DropFiles({"/tmp/a b.jpg"}));
    auto* web = new QMimeData;
    web->setUrls({QUrl("https://example.org/a.jpg")});
    QGuiApplication::clipboard()->setMimeData(web);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
}

TEST(Clipboard, RefusalsLeaveTheBlockWithTheCaller) {
    // This one block is offered in each refused call below and read again at the end, which would
    // fail had any refusal taken or changed it.
    HGLOBAL block = Block(Of("text", 1));
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);  // not open
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_FALSE(EmptyClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr));  // open already
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(2 /* CF_BITMAP */, block), nullptr);
    EXPECT_EQ(SetClipboardData(0xC3A1, block), nullptr);  // never registered
    // A dropped-files block shorter than its header, or pointing past its
    // end, is no such block.
    HGLOBAL shortBlock = Block(Bytes(12, 0));
    EXPECT_EQ(SetClipboardData(CF_HDROP, shortBlock), nullptr);
    // The size can still be read, so the refused block was not freed.
    EXPECT_EQ(GlobalSize(shortBlock), 12u);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // emptied
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(Read(block), Of("text", 1));
    GlobalFree(block);
    GlobalFree(shortBlock);

    Bytes beyond = DropFiles({"/tmp/x"});
    // Changes the low byte of the list offset to 200, beyond the end of this small block; the
    // reader must return no paths.
    beyond[0] = 200;
    HGLOBAL pastEnd = Block(beyond);
    EXPECT_TRUE(pixvane::ui::ReadDropFiles(pastEnd).empty());
    GlobalFree(pastEnd);
    // A last path without its zero ends with the block.
    Bytes open = DropFiles({"/tmp/x"});
    // Drops both the zero that ends the list and the one that ends the path, so only the block's
    // size marks where the path stops.
    open.resize(open.size() - 2);
    HGLOBAL unended = Block(open);
    EXPECT_EQ(pixvane::ui::ReadDropFiles(unended), std::vector<std::string>{"/tmp/x"});
    GlobalFree(unended);
}
