// The tree that fills a node when it opens: a folder tree over a temporary
// folder, filled lazily through its placeholder; the busy worker's wakes and
// its end; a tick that sends to the tree; a window destroyed mid-fill.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <QScrollBar>
#include <QTreeWidget>

#include "controls/CtrlTreeWait.h"
#include "tests/controls/ControlsTest.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

using pixvane::test::TempDir;

namespace {

// A message the test tree answers itself, so that a tick can send to the window and the answer can
// be counted.
constexpr UINT kTickMsg = WM_USER + 7;

// One call of OnBusyTick, with the thread it ran on, so that tests can show it was not the UI
// thread.
struct Tick {
    BOOL fromTimer;
    int a, b;
    std::thread::id thread;
};

// Lists a folder per node, as the shell's folder tree does.
class FolderTree : public CCtrlTreeWait {
public:
    explicit FolderTree(fs::path base) : m_base(std::move(base)) { m_strPlaceholder = "Listing"; }

    void SetPeriod(UINT ms) { m_nTimerPeriod = ms; }
    // Each item's data is an index into m_paths. The list only grows, so indexes held by existing
    // items stay valid when a folder is listed again.
    fs::path PathOf(HTREEITEM node) const {
        return node == TVI_ROOT ? m_base : m_paths.at(GetItemData(node));
    }
    // Searches the direct children only and returns null when no text matches.
    HTREEITEM Find(HTREEITEM parent, const std::string& text) const {
        for (HTREEITEM c = GetChildItem(parent); c; c = GetNextSiblingItem(c))
            if (GetItemText(c) == text)
                return c;
        return nullptr;
    }
    std::vector<std::string> Texts(HTREEITEM parent) const {
        std::vector<std::string> out;
        for (HTREEITEM c = GetChildItem(parent); c; c = GetNextSiblingItem(c))
            out.push_back(GetItemText(c));
        return out;
    }
    // Returns a copy made under the lock, since the worker may be adding ticks while the test
    // reads them.
    std::vector<Tick> Ticks() {
        std::lock_guard lock(m_mutex);
        return m_ticks;
    }
    size_t TickCount() {
        std::lock_guard lock(m_mutex);
        return m_ticks.size();
    }
    // Polls once a millisecond until n ticks have been recorded or the time runs out. It blocks
    // the calling thread without handling messages, and tests rely on that to hold the UI thread
    // inside a fill.
    bool WaitTicks(size_t n, int ms = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (TickCount() < n)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

    BOOL refill = FALSE;
    BOOL sendFromTick = FALSE;
    // Runs on entry to FillChildren, before anything is listed, and lets a test look at or disturb
    // the tree in mid-fill.
    std::function<void(FolderTree&, HTREEITEM)> duringFill;
    int fills = 0, begins = 0, ends = 0;
    std::atomic<int> answered{0};
    // Counted on the worker's thread and read by the test, hence atomic. Any value but zero means
    // the worker outlived OnBusyEnd.
    std::atomic<int> ticksAfterEnd{0};
    HTREEITEM placeholderAtBegin = nullptr;
    std::string placeholderText;
    std::thread::id uiThread = std::this_thread::get_id();

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // Answered before the base class sees it; the count proves that the sent message was
        // really delivered.
        if (msg == kTickMsg) {
            ++answered;
            return 1;
        }
        return CCtrlTreeWait::WindowProc(msg, wParam, lParam);
    }

protected:
    void OnBusyBegin(HTREEITEM placeholder) override {
        ++begins;
        placeholderAtBegin = placeholder;
        // The text is copied now because the placeholder is removed before the fill, and its
        // handle is of no use after that.
        placeholderText = GetItemText(placeholder);
    }
    void OnBusyTick(BOOL fromTimer, int a, int b) override {
        if (m_ended.load())
            ++ticksAfterEnd;
        {
            // The lock covers the push alone. Held across the SendMessage below, it would block a
            // UI thread asking for the tick count while the worker waits for that same thread to
            // answer.
            std::lock_guard lock(m_mutex);
            m_ticks.push_back({fromTimer, a, b, std::this_thread::get_id()});
        }
        if (sendFromTick)
            ::SendMessage(GetSafeHwnd(), kTickMsg, 0, 0);
    }
    void OnBusyEnd() override {
        ++ends;
        m_ended = true;
    }
    BOOL NeedsRefill(HTREEITEM) override { return refill; }
    BOOL FillChildren(HTREEITEM node) override {
        ++fills;
        // The previous fill left this set, and ticks of the new one would otherwise be counted as
        // late.
        m_ended = false;
        if (duringFill)
            duringFill(*this, node);
        // The hook may have destroyed the window, and then there is no tree left to insert into.
        if (!m_hWnd)
            return TRUE;
        std::vector<fs::path> entries;
        for (const auto& e : fs::directory_iterator(PathOf(node)))
            entries.push_back(e.path());
        std::sort(entries.begin(), entries.end());  // listings come in no order
        SetProgress(0, 0);
        for (const fs::path& p : entries) {
            HTREEITEM item = InsertItem(p.filename().c_str(), node);
            m_paths.push_back(p);
            // The path was just added, so its index is the size less one: the first path listed
            // gets 0.
            SetItemData(item, m_paths.size() - 1);
            if (fs::is_directory(p)) {
                TVITEM flag{};
                flag.mask = TVIF_CHILDREN;
                flag.hItem = item;
                // Claims children without inserting any. The folder then shows its button, and
                // opening it is what leads to its own fill.
                flag.cChildren = 1;
                SetItem(&flag);
            }
            AddProgress(1);
        }
        SetProgress(1, 1);
        return TRUE;
    }

private:
    fs::path m_base;
    std::vector<fs::path> m_paths;
    std::mutex m_mutex;
    std::vector<Tick> m_ticks;
    // Set when the busy period ends and read by the worker in OnBusyTick, so it has to be atomic.
    std::atomic<bool> m_ended{false};
};

// The temporary stream closes at the end of the statement, so the file is complete on disk when
// this returns.
void Touch(const fs::path& p) {
    std::ofstream(p) << "x";
}

// The folder holds alpha with three entries, an empty folder and a file. The tree is declared last
// and so is destroyed first, while its parent and the folder still exist.
class BusyTree : public ::testing::Test {
protected:
    TempDir dir{"busytree"};
    TestParent parent{RECT{0, 0, 260, 220}};
    FolderTree tree{dir.path()};

    void SetUp() override {
        fs::create_directories(dir / "alpha/inner");
        fs::create_directories(dir / "empty");
        Touch(dir / "alpha/one.txt");
        Touch(dir / "alpha/two.txt");
        Touch(dir / "beta.txt");
        ASSERT_TRUE(
            tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                        RECT{0, 0, 240, 200}, &parent, 9));
    }
    // Reads the children flag and not the real children, so it also holds for a folder that has
    // not been listed yet.
    BOOL HasButton(HTREEITEM item) {
        TVITEM t{};
        t.mask = TVIF_CHILDREN;
        t.hItem = item;
        tree.GetItem(&t);
        return t.cChildren;
    }
};

TEST_F(BusyTree, FillsEachFolderWhenItOpensThroughThePlaceholder) {
    tree.Refresh(TVI_ROOT);
    EXPECT_EQ(tree.Texts(TVI_ROOT), (std::vector<std::string>{"alpha", "beta.txt", "empty"}));
    HTREEITEM alpha = tree.Find(TVI_ROOT, "alpha");
    HTREEITEM empty = tree.Find(TVI_ROOT, "empty");
    // Folders show their button before anything under them is listed.
    EXPECT_EQ(tree.GetChildItem(alpha), nullptr);
    EXPECT_TRUE(HasButton(alpha));
    EXPECT_FALSE(HasButton(tree.Find(TVI_ROOT, "beta.txt")));

    // A value that is neither null nor a real item: if the hook never ran, the null check below
    // would fail.
    HTREEITEM placeholderDuringFill = reinterpret_cast<HTREEITEM>(1);
    BOOL snapshotDuringFill = FALSE;
    tree.duringFill = [&](FolderTree& t, HTREEITEM) {
        placeholderDuringFill = t.GetPlaceholder();
        snapshotDuringFill = t.IsShowingSnapshot();
    };
    ASSERT_TRUE(tree.Expand(alpha, TVE_EXPAND));
    // One fill for the root by Refresh and one for alpha; the folders inside are not listed ahead.
    EXPECT_EQ(tree.fills, 2);
    EXPECT_EQ(tree.placeholderText, "Listing");
    EXPECT_NE(tree.placeholderAtBegin, nullptr);
    EXPECT_EQ(placeholderDuringFill, nullptr);  // gone before the fill inserts
    EXPECT_TRUE(snapshotDuringFill);
    EXPECT_FALSE(tree.IsShowingSnapshot());
    EXPECT_EQ(tree.Texts(alpha), (std::vector<std::string>{"inner", "one.txt", "two.txt"}));
    EXPECT_TRUE(tree.GetItemState(alpha, TVIS_EXPANDED));

    // A folder with nothing in it loses its button once it has been looked into.
    tree.Expand(empty, TVE_EXPAND);
    EXPECT_EQ(tree.GetChildItem(empty), nullptr);
    EXPECT_FALSE(HasButton(empty));
    EXPECT_FALSE(tree.IsBusy());
    // A busy period that began and never ended would leave these counts apart.
    EXPECT_EQ(tree.begins, tree.ends);
}

TEST_F(BusyTree, TheUsersKeysOpenAndCloseAFolderAsExpandDoes) {
    // With a refill wanted, closing throws the children away, which makes the effect of the Left
    // key visible.
    tree.refill = TRUE;
    tree.Refresh(TVI_ROOT);
    HTREEITEM alpha = tree.Find(TVI_ROOT, "alpha");
    tree.SelectItem(alpha);
    tree.GetTree()->setFocus();
    QTest::keyClick(tree.GetTree(), Qt::Key_Right);
    EXPECT_EQ(tree.Texts(alpha), (std::vector<std::string>{"inner", "one.txt", "two.txt"}));
    QTest::keyClick(tree.GetTree(), Qt::Key_Left);
    EXPECT_FALSE(tree.GetItemState(alpha, TVIS_EXPANDED));
    EXPECT_EQ(tree.GetChildItem(alpha), nullptr);
}

TEST_F(BusyTree, ReopeningListsAfreshOnlyWhenARefillIsWanted) {
    tree.Refresh(TVI_ROOT);
    HTREEITEM alpha = tree.Find(TVI_ROOT, "alpha");
    tree.Expand(alpha, TVE_EXPAND);
    const int fills = tree.fills, begins = tree.begins;
    // The folder changes on disk while its three old entries are in the tree, so a new listing
    // would show four.
    Touch(dir / "alpha/three.txt");

    // Children there and no refill: neither the fill nor the worker.
    tree.Expand(alpha, TVE_COLLAPSE);
    tree.Expand(alpha, TVE_EXPAND);
    EXPECT_EQ(tree.fills, fills);
    EXPECT_EQ(tree.begins, begins);
    EXPECT_EQ(tree.Texts(alpha).size(), 3u);

    tree.refill = TRUE;
    tree.Expand(alpha, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetChildItem(alpha), nullptr);  // thrown away on closing
    // The button has to survive the loss of the children, or the user could not open the folder
    // again.
    EXPECT_TRUE(HasButton(alpha));
    tree.Expand(alpha, TVE_EXPAND);
    EXPECT_EQ(tree.fills, fills + 1);
    EXPECT_EQ(tree.Texts(alpha),
              (std::vector<std::string>{"inner", "one.txt", "three.txt", "two.txt"}));
}

TEST_F(BusyTree, WorkerWakesOnProgressAndErasesAndEndsBeforeTheBusyEnd) {
    size_t settled = 0, afterErase = 0;
    QImage before, halfBuilt;
    tree.duringFill = [&](FolderTree& t, HTREEITEM) {
        // Both events start signalled: two wakes at once, the timer's first.
        EXPECT_TRUE(t.WaitTicks(2));
        // A quiet spell: with no timer period and no progress, the count must still be 2
        // afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        settled = t.TickCount();
        before = Grab(t);
        // Changes the tree behind the picture; if the window drew it, halfBuilt would differ from
        // before.
        t.InsertItem("half built");
        t.Invalidate(TRUE);
        halfBuilt = Grab(t);  // the erase shows the picture and wakes the worker
        EXPECT_TRUE(t.WaitTicks(settled + 1));
        afterErase = t.TickCount();
    };
    tree.Refresh(TVI_ROOT);
    EXPECT_EQ(halfBuilt, before);  // the half-built tree is never shown
    EXPECT_EQ(settled, 2u);        // period 0: no timer wakes of its own
    EXPECT_GT(afterErase, settled);
    const std::vector<Tick> ticks = tree.Ticks();
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_TRUE(ticks[0].fromTimer);
    // The single timer tick is the one at the start; the others come from progress or from the
    // erase.
    EXPECT_EQ(std::count_if(ticks.begin(), ticks.end(), [](const Tick& t) { return t.fromTimer; }),
              1);
    for (const Tick& t : ticks)
        EXPECT_NE(t.thread, tree.uiThread);
    // The fill ends with SetProgress (1, 1); whatever the worker saw last of
    // it, nothing ticks after the busy end.
    EXPECT_EQ(tree.ticksAfterEnd.load(), 0);
    EXPECT_EQ(tree.ends, 1);
    EXPECT_FALSE(tree.IsBusy());
    // The window draws the tree again.
    EXPECT_NE(Grab(tree), before);
}

TEST_F(BusyTree, TimerWakesTheWorkerAtItsPeriod) {
    tree.SetPeriod(20);
    tree.duringFill = [](FolderTree& t, HTREEITEM) {
        // Holds the fill for 200 ms, about ten periods of 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)t;
    };
    tree.Refresh(TVI_ROOT);
    const std::vector<Tick> ticks = tree.Ticks();
    const auto timerTicks =
        std::count_if(ticks.begin(), ticks.end(), [](const Tick& t) { return t.fromTimer; });
    // The lower bound leaves room for a slow machine; the upper one allows for the wake at the
    // start and still catches a worker that spins.
    EXPECT_GE(timerTicks, 4);
    EXPECT_LE(timerTicks, 12);
    EXPECT_EQ(tree.ticksAfterEnd.load(), 0);
}

TEST_F(BusyTree, ATickThatSendsToTheTreeDoesNotHangTheEndOfTheFill) {
    tree.sendFromTick = TRUE;
    tree.duringFill = [](FolderTree& t, HTREEITEM) {
        // The tick is recorded before it sends, so this returns while the worker may still be
        // waiting for an answer. The UI thread then goes on to end the fill, and it has to answer
        // that message or both threads would wait for each other.
        EXPECT_TRUE(t.WaitTicks(1));  // the worker now waits for the sent message
    };
    tree.Refresh(TVI_ROOT);
    EXPECT_FALSE(tree.IsBusy());
    EXPECT_GE(tree.answered.load(), 1);
    EXPECT_EQ(tree.ticksAfterEnd.load(), 0);
    EXPECT_EQ(tree.Texts(TVI_ROOT).size(), 3u);
}

TEST_F(BusyTree, DestroyingTheWindowMidFillStopsTheWorker) {
    tree.duringFill = [](FolderTree& t, HTREEITEM) {
        EXPECT_TRUE(t.WaitTicks(2));
        t.DestroyWindow();
        // Busy is already over when DestroyWindow returns, although the fill is still on the call
        // stack.
        EXPECT_FALSE(t.IsBusy());
    };
    tree.Refresh(TVI_ROOT);
    EXPECT_EQ(tree.GetSafeHwnd(), nullptr);
    // The destruction ends the busy period, and the fill's return must not end it a second time.
    EXPECT_EQ(tree.ends, 1);
    EXPECT_EQ(tree.ticksAfterEnd.load(), 0);
}

TEST_F(BusyTree, RefreshingTheWholeTreeKeepsItsHorizontalScroll) {
    // The long name makes the content wider than the 240-pixel tree; without it there would be no
    // range to scroll and the position would stay 0.
    fs::create_directories(dir / "a folder with a name far wider than the tree is");
    tree.Refresh(TVI_ROOT);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = 20;
    tree.SetScrollInfo(SB_HORZ, &info);
    QScrollBar* bar = tree.GetTree()->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 20);  // the name does not fit
    // Lists every item anew, which is where the scroll position could be lost.
    tree.Refresh(TVI_ROOT);
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(tree.Texts(TVI_ROOT).size(), 4u);
}

}  // namespace
