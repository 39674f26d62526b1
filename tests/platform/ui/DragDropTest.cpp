#include "platform/ui/DragDrop.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Files dropped on it, read path by path as a window of the program reads them.
class FileSink : public CWnd {
public:
    std::vector<std::string> files;
    POINT point{-1, -1};
    BOOL client = FALSE;
    HDROP drop = nullptr;
    int drops = 0;

protected:
    void OnDropFiles(HDROP h) override {
        ++drops;
        drop = h;
        files.clear();
        const UINT n = DragQueryFile(h, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            std::string path(DragQueryFile(h, i, nullptr, 0), '\0');
            DragQueryFile(h, i, path.data(), UINT(path.size() + 1));
            files.push_back(path);
        }
        client = DragQueryPoint(h, &point);
    }
};

QMimeData* Files(const QList<QUrl>& urls) {
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

// Enter, move and drop at p on the widget, as Qt delivers a drag from
// outside; the drop event's answer.
struct Answer {
    bool entered = false, accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};
Answer DragTo(QWidget* w, QPoint p, const QMimeData* mime, Qt::DropActions possible,
              Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Answer a;
    QDragEnterEvent enter(p, possible, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(w, &enter);
    a.entered = enter.isAccepted();
    QDragMoveEvent move(p, possible, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(w, &move);
    QDropEvent drop(p, possible, mime, Qt::LeftButton, keys);
    QApplication::sendEvent(w, &drop);
    a.accepted = drop.isAccepted();
    a.action = drop.dropAction();
    return a;
}

}  // namespace

TEST(DragDrop, FilesDroppedFromOutsideArriveAsDropFiles) {
    FileSink top;
    ASSERT_TRUE(top.Create("files", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
    // A child that takes no drops itself: its parent gets them.
    CWnd child;
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, RECT{50, 20, 150, 80}, &top, 1));
    top.DragAcceptFiles();
    EXPECT_TRUE(top.GetExStyle() & WS_EX_ACCEPTFILES);

    const std::string omega = "/tmp/\xce\xa9.png";
    std::unique_ptr<QMimeData> mime(
        Files({QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl("https://example.org/c.jpg"),
               QUrl::fromLocalFile(QString::fromStdString(omega))}));
    // A file manager proposing a move: the files are taken as a copy, so the
    // source never deletes them.
    const Answer a = DragTo(child.GetWidget(), QPoint(5, 6), mime.get(),
                            Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
    EXPECT_TRUE(a.entered);
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.action, Qt::CopyAction);
    ASSERT_EQ(top.drops, 1);
    EXPECT_EQ(top.files, (std::vector<std::string>{"/tmp/a b.jpg", omega}));
    EXPECT_TRUE(top.client);
    EXPECT_EQ(top.point.x, 55);  // in the accepting window's coordinates
    EXPECT_EQ(top.point.y, 26);
    // Not finished by the handler: freed when WM_DROPFILES returned.
    EXPECT_EQ(GlobalSize(top.drop), 0u);

    // A cut path never ends inside a character: "/tmp/" and the two bytes of
    // the omega do not fit in 7.
    HGLOBAL block = pixvane::ui::MakeDropFiles({omega}, POINT{0, 0}, FALSE);
    char cut[7];
    EXPECT_EQ(DragQueryFile(static_cast<HDROP>(block), 0, cut, sizeof cut), 5u);
    EXPECT_STREQ(cut, "/tmp/");
    EXPECT_EQ(DragQueryFile(static_cast<HDROP>(block), 1, cut, sizeof cut), 0u);
    DragFinish(static_cast<HDROP>(block));
    EXPECT_EQ(GlobalSize(block), 0u);

    // Refused: a source that only moves, a drag without files, a window that
    // no longer accepts files.
    EXPECT_FALSE(DragTo(top.GetWidget(), QPoint(5, 6), mime.get(), Qt::MoveAction).accepted);
    auto* text = new QMimeData;
    text->setText("/tmp/a b.jpg");
    EXPECT_FALSE(DragTo(top.GetWidget(), QPoint(5, 6), text, Qt::CopyAction).accepted);
    delete text;
    top.DragAcceptFiles(FALSE);
    EXPECT_FALSE(top.GetWidget()->acceptDrops());
    EXPECT_EQ(top.drops, 1);
}

namespace {

// Answers by the key state, refuses right of x = 100, records each call.
class Target : public COleDropTarget {
public:
    UINT format = 0;
    std::vector<std::string> calls;
    std::vector<DWORD> keys;
    std::vector<unsigned char> dropped;
    BOOL acceptDrop = TRUE;

    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key, POINT p) override {
        calls.push_back("enter");
        return OnDragOver(wnd, data, key, p);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD key, POINT p) override {
        calls.push_back("over");
        keys.push_back(key);
        if (p.x > 100 || !data->IsDataAvailable(CLIPFORMAT(format)))
            return DROPEFFECT_NONE;
        return key & MK_CONTROL ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    void OnDragLeave(CWnd*) override { calls.push_back("leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, POINT) override {
        calls.push_back(effect == DROPEFFECT_MOVE ? "drop move" : "drop copy");
        STGMEDIUM medium;
        if (data->GetData(CLIPFORMAT(format), &medium)) {
            const auto* bytes = static_cast<const unsigned char*>(GlobalLock(medium.hGlobal));
            dropped.assign(bytes, bytes + GlobalSize(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        return acceptDrop;
    }
};

}  // namespace

TEST(DragDrop, DropTargetsChooseTheEffectByKeysAndPlace) {
    CWnd top;
    ASSERT_TRUE(top.Create("target", WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
    Target target;
    target.format = RegisterClipboardFormat("PXVN_ALBUMITEMS");
    ASSERT_TRUE(target.Register(&top));
    EXPECT_FALSE(target.Register(&top));

    // The data as a drag of ours carries it.
    COleDataSource source;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
    std::memcpy(GlobalLock(block), "\x01\x00\x02", 3);
    GlobalUnlock(block);
    source.CacheGlobalData(CLIPFORMAT(target.format), block);
    std::unique_ptr<QMimeData> mime(source.MakeMimeData());
    QWidget* w = top.GetWidget();

    struct Case {
        const char* what;
        QPoint at;
        Qt::DropActions possible;
        Qt::KeyboardModifiers keys;
        bool accepted;
        Qt::DropAction action;
        DWORD keyState;
    } cases[] = {
        {"no keys: a move",
         {10, 10},
         Qt::CopyAction | Qt::MoveAction,
         Qt::NoModifier,
         true,
         Qt::MoveAction,
         MK_LBUTTON},
        {"Ctrl: a copy",
         {10, 10},
         Qt::CopyAction | Qt::MoveAction,
         Qt::ControlModifier,
         true,
         Qt::CopyAction,
         MK_LBUTTON | MK_CONTROL},
        {"a move the source does not allow becomes a copy",
         {10, 10},
         Qt::CopyAction,
         Qt::ShiftModifier,
         true,
         Qt::CopyAction,
         MK_LBUTTON | MK_SHIFT},
        {"the target refuses there",
         {150, 10},
         Qt::CopyAction | Qt::MoveAction,
         Qt::AltModifier,
         false,
         Qt::IgnoreAction,
         MK_LBUTTON | MK_ALT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target.calls.clear();
        target.keys.clear();
        target.dropped.clear();
        const Answer a = DragTo(w, c.at, mime.get(), c.possible, c.keys);
        EXPECT_TRUE(a.entered);  // always, so that moves follow
        EXPECT_EQ(a.accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(a.action, c.action);
            const char* drop = c.action == Qt::MoveAction ? "drop move" : "drop copy";
            // The drop asks once more at its point, as OLE does.
            EXPECT_EQ(target.calls,
                      (std::vector<std::string>{"enter", "over", "over", "over", drop}));
            EXPECT_EQ(target.dropped, (std::vector<unsigned char>{1, 0, 2}));
        } else {
            EXPECT_EQ(target.calls,
                      (std::vector<std::string>{"enter", "over", "over", "over", "leave"}));
        }
        EXPECT_EQ(target.keys.back(), c.keyState);
    }

    // A target that fails the drop refuses it; leaving tells the target.
    target.acceptDrop = FALSE;
    EXPECT_FALSE(DragTo(w, QPoint(10, 10), mime.get(), Qt::CopyAction).accepted);
    target.calls.clear();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(w, &enter);
    QDragLeaveEvent leave;
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "leave"}));

    target.Revoke();
    EXPECT_FALSE(w->acceptDrops());
    EXPECT_TRUE(target.Register(&top));  // again, after the revoke
}
