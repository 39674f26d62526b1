/*
 * Tests the application context's panel slots, the pausing of background tasks around modal
 * dialogs, the version number given to an archive, and the undo snapshot list. The task tests
 * share g_log, where each Task writes its calls, so they clear it before the calls they check.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "services/AppContext.h"
#include "services/ExtUndo.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/Document.h"
#include "platform/mfc/MemFile.h"

namespace {

std::vector<std::string> g_log;

// Never registered by the tests: constructing one is enough for PauseAll to reach it, and
// destroying it takes it off the list.
class Task : public CTaskPause {
public:
    explicit Task(std::string n) : name(std::move(n)) {}
    void Pause() override { g_log.push_back("pause " + name); }
    void Resume() override { g_log.push_back("resume " + name); }
    std::string name;
};

// Offers its version through the interface beside CDocument. A plain CDocument lacks that
// interface and gets the default of 19.0.
class VersionedDoc : public CDocument, public IVersionedDocument {
public:
    double GetFileVersion() const override { return version; }
    double version = 12.0;
};

}  // namespace

TEST(AppContext, PanelSlots) {
    CAppContext* ctx = GetAppContext();
    ASSERT_EQ(ctx, GetAppContext());
    // Points to no real window. The test only stores and compares it, so it must not be
    // dereferenced.
    auto* w = reinterpret_cast<CWnd*>(0x1234);
    // Slot 9 is refused: it stays null and unrouted, and the call has no other visible effect.
    ctx->SetPanel(9, w, TRUE);
    EXPECT_EQ(nullptr, ctx->GetPanel(9));
    EXPECT_FALSE(ctx->IsPanelRouted(9));
    ctx->SetPanel(PANEL_MAIN, w, TRUE);
    EXPECT_EQ(w, ctx->GetPanel(PANEL_MAIN));
    EXPECT_TRUE(ctx->IsPanelRouted(PANEL_MAIN));
    EXPECT_EQ(nullptr, ctx->GetProject());
}

TEST(TaskPause, PauseAllSkipsTheExceptedAndResumeAllIncludesIt) {
    g_log.clear();
    Task a("a"), b("b");
    {
        Task c("c");
        CTaskPause::PauseAll(&b);
        EXPECT_EQ((std::vector<std::string>{"pause a", "pause c"}), g_log);
    }
    // c left the list while paused; it is never called again.
    g_log.clear();
    // b was excepted from the pause but is resumed all the same, so Resume() has to tolerate a
    // call without a matching Pause().
    CTaskPause::ResumeAll();
    EXPECT_EQ((std::vector<std::string>{"resume a", "resume b"}), g_log);
}

TEST(TaskPause, ModalLoopResumesEvenWhenItThrows) {
    // Has no base class, since the modal runners only need a DoModal() member.
    struct Dialog {
        bool fail = false;
        INT_PTR DoModal() {
            g_log.push_back("modal");
            if (fail)
                throw std::runtime_error("boom");
            return 1;
        }
    };
    Task a("a");
    g_log.clear();
    Dialog ok;
    EXPECT_EQ(1, CAppContext::RunModalDialog(&ok));
    EXPECT_EQ((std::vector<std::string>{"pause a", "modal", "resume a"}), g_log);
    g_log.clear();
    Dialog bad{true};
    // The exception still reaches the caller, but only after the tasks have been resumed.
    EXPECT_THROW(CAppContext::RunModalSheet(&bad), std::runtime_error);
    EXPECT_EQ((std::vector<std::string>{"pause a", "modal", "resume a"}), g_log);
}

TEST(AppContext, ArchiveVersionComesFromTheDocument) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_DOUBLE_EQ(19.0, GetArchiveVersion(ar));  // clipboard, undo
    VersionedDoc doc;
    ar.m_pDocument = &doc;
    EXPECT_DOUBLE_EQ(12.0, GetArchiveVersion(ar));
    CDocument plain;
    ar.m_pDocument = &plain;
    EXPECT_DOUBLE_EQ(19.0, GetArchiveVersion(ar));
    // The documents are declared after the archive and so die before it. Clearing the pointer
    // keeps the archive's destructor from seeing a dead one.
    ar.m_pDocument = nullptr;
}

TEST(ExtUndo, KeepsAtMostLimitPlusOneSnapshotsNewestFirst) {
    class Doc : public CExtUndo {
    public:
        Doc() : CExtUndo(4, 32768) {}
        void Serialize(CArchive& ar) override {
            EXPECT_EQ(nullptr, ar.m_pDocument);
            ar << state;
        }
        void DeleteContents() override { state = 0; }
        int state = 0;
    } doc;
    // With a limit of 4, five snapshots stay. After pushing 1 to 7, index 0 holds 7 and index 4
    // holds 3, while 1 and 2 have been dropped.
    for (int i = 1; i <= 7; ++i) {
        doc.state = i;
        doc.PushSnapshot();
    }
    ASSERT_EQ(5u, doc.GetUndoCount());
    auto first = [](const CMemFile* f) {
        int v;
        std::memcpy(&v, f->GetData(), 4);
        return v;
    };
    EXPECT_EQ(7, first(doc.GetUndoSnapshot(0)));
    EXPECT_EQ(3, first(doc.GetUndoSnapshot(4)));
    doc.SuspendSnapshots();
    doc.state = 8;
    // Ignored while suspended, so 7 stays the newest. The push after resuming stores 8 and drops
    // the oldest, which keeps the count at 5.
    doc.PushSnapshot();
    EXPECT_EQ(7, first(doc.GetUndoSnapshot(0)));
    doc.ResumeSnapshots();
    doc.PushSnapshot();
    EXPECT_EQ(8, first(doc.GetUndoSnapshot(0)));
    EXPECT_EQ(5u, doc.GetUndoCount());
}
