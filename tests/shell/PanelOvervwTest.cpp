// The project tree: its edits of the project (add, rename, delete, move,
// loop), the drops that reorder and merge groups and move albums, the album
// limit, slides dropped from the album view, and undo of each kind of edit.
#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTest>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "controls/CtrlMsgBox.h"
#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "services/AppContext.h"
#include "shell/PanelMainThumb.h"
#include "shell/PanelOvervw.h"

using namespace pixvane::shell;

namespace {

// G1[a,b] G2[c] G3[d,e], G3's current album e, the current album a.
struct Scene {
    // The members are destroyed in reverse order, tree before top before doc, and the destructor
    // closes the windows before that starts.
    CMainDoc doc{TRUE};
    CWnd top;
    CPanelOvervwTree tree;
    std::vector<std::string> boxes;  // the texts' captions asked, in order
    int boxAnswer = IDYES;
    std::vector<std::string> asked;
    int askAnswer = IDYES;
    // Names that Model() and Tree() print as they are; any other name prints as "*", so a test
    // need not know what a new album or group is called by default. "z" is no item at the start
    // and is kept free for the rename tests.
    std::set<std::string> names{"G1", "G2", "G3", "a", "b", "c", "d", "e", "z"};

    Scene() {
        RegisterModelClasses();
        doc.OnNewDocument();
        CProject* p = doc.GetProject();
        // A new document already holds one group with one album, and NewGroup also brings an album
        // along. That is why a, c and d are only renamed here, while b and e are added.
        p->GetGroup(0)->SetName("G1");
        p->GetGroup(0)->GetAlbum(0)->SetName("a");
        p->GetGroup(0)->NewAlbum("b");
        p->NewGroup("G2")->GetAlbum(0)->SetName("c");
        CAlbumGrp* g3 = p->NewGroup("G3");
        g3->GetAlbum(0)->SetName("d");
        // The current album of G3 is its second one, so a test can tell "the group's current
        // album" from "the group's first album".
        g3->SetCurrentAlbum(g3->NewAlbum("e"));
        p->SetCurrentAlbum(p->GetGroup(0)->GetAlbum(0));
        // The undo history is reset only after the project is built. The snapshot pushed here is
        // the state that one undo has to bring back; taken earlier, an undo would land in a
        // half-built scene.
        doc.SetModifiedFlag(FALSE);
        doc.ClearAll();
        doc.PushSnapshot();
        // The hooks belong to the class and not to one tree, and they capture this. Only one Scene
        // may be alive at a time, since a second would take over the hooks and clear them when it
        // ends. The answer is read when the box is asked, so a test may set boxAnswer any time
        // before the command.
        CPanelOvervwTree::SetBoxHook([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return boxAnswer;
        });
        CPanelOvervwTree::SetAskHook([this](const char* key, const std::string&) {
            asked.push_back(key);
            return askAnswer;
        });
        EXPECT_TRUE(top.Create("", WS_VISIBLE, RECT{0, 0, 300, 400}, nullptr, 0));
        EXPECT_TRUE(tree.Create(RECT{0, 0, 280, 380}, &top));
        // The tree is filled from the model here; changes made straight in the model show only
        // after another Rebuild.
        tree.Rebuild();
    }
    ~Scene() {
        // Without this the hooks would keep pointing at a destroyed Scene and the next box asked
        // would write into it.
        CPanelOvervwTree::SetBoxHook(nullptr);
        CPanelOvervwTree::SetAskHook(nullptr);
        tree.DestroyWindow();
        top.DestroyWindow();
    }
    CProject* Project() { return doc.GetProject(); }
    std::string Name(const std::string& n) const { return names.count(n) ? n : "*"; }
    // The model as "G1[a,b] G2[c]", names not set here as "*", loops as "~".
    std::string Model() {
        std::string out;
        for (int g = 0; g < Project()->GetGroupCount(); ++g) {
            CAlbumGrp* group = Project()->GetGroup(g);
            out += (out.empty() ? "" : " ") + Name(group->GetName(FALSE)) +
                   (group->IsLoop() ? "~" : "") + "[";
            for (int a = 0; a < group->GetAlbumCount(); ++a)
                out += (a ? "," : "") + Name(group->GetAlbum(a)->GetName(FALSE));
            out += "]";
        }
        return out;
    }
    // The tree's items in the same form.
    std::string Tree() {
        std::string out;
        // Group items are the children of the project item and album items the children of a
        // group. The text is read from the items and not from the model, so comparing it with
        // Model() reveals a tree that was not brought up to date.
        for (HTREEITEM g = tree.GetChildItem(tree.GetProjectItem()); g;
             g = tree.GetNextSiblingItem(g)) {
            int image = 0, selected = 0;
            tree.GetItemImage(g, image, selected);
            out += (out.empty() ? "" : " ") + Name(tree.GetItemText(g)) +
                   (image == CPanelOvervwTree::kImageLoop ? "~" : "") + "[";
            for (HTREEITEM a = tree.GetChildItem(g); a; a = tree.GetNextSiblingItem(a))
                out += (a == tree.GetChildItem(g) ? "" : ",") + Name(tree.GetItemText(a));
            out += "]";
        }
        return out;
    }
    // Finds an item by its text at the time of the call, a group before its own albums, and gives
    // the first match or nullptr. "project" is a word of its own here because the text of that
    // item contains the group count and changes.
    HTREEITEM Item(const std::string& name) {
        if (name == "project")
            return tree.GetProjectItem();
        for (HTREEITEM g = tree.GetChildItem(tree.GetProjectItem()); g;
             g = tree.GetNextSiblingItem(g)) {
            if (tree.GetItemText(g) == name)
                return g;
            for (HTREEITEM a = tree.GetChildItem(g); a; a = tree.GetNextSiblingItem(a))
                if (tree.GetItemText(a) == name)
                    return a;
        }
        return nullptr;
    }
    std::string CurrentAlbum() {
        // The index runs through the albums of all groups in order: in the starting scene a is 0,
        // c is 2 and e is 4.
        const int i = Project()->GetCurrentAlbumIndex();
        return i < 0 ? "none" : Project()->GetAlbum(i)->GetName(FALSE);
    }
    // Undo goes back to how the scene began, in one step.
    void ExpectOneUndoStep(const std::string& before) {
        // The tree is rebuilt by hand, so the second check compares the restored model as the tree
        // shows it, not whether the tree follows an undo by itself.
        doc.OnEditUndo();
        tree.Rebuild();
        EXPECT_EQ(Model(), before) << "after one undo";
        EXPECT_EQ(Tree(), before);
    }
};

constexpr const char* kStart = "G1[a,b] G2[c] G3[d,e]";

}  // namespace

TEST(ProjectTree, ShowsTheProjectWithTheCurrentGroupAndAlbumInBold) {
    Scene s;
    EXPECT_EQ(s.Tree(), kStart);
    EXPECT_EQ(s.tree.GetItemText(s.tree.GetProjectItem()), "Project (album groups: 3)");
    EXPECT_EQ(s.tree.GetCurrentAlbumItem(), s.Item("a"));
    EXPECT_TRUE(s.tree.GetItemState(s.Item("a"), TVIS_BOLD));
    EXPECT_TRUE(s.tree.GetItemState(s.Item("G1"), TVIS_BOLD));
    EXPECT_FALSE(s.tree.GetItemState(s.Item("G3"), TVIS_BOLD));
    // The selection starts on the group, although the current album is a.
    EXPECT_EQ(s.tree.GetSelectedItem(), s.Item("G1"));
}

TEST(ProjectTree, SelectingAGroupMakesItsCurrentAlbumCurrent) {
    Scene s;
    s.tree.SelectItem(s.Item("G3"));
    EXPECT_EQ(s.CurrentAlbum(), "e");
    EXPECT_TRUE(s.tree.GetItemState(s.Item("e"), TVIS_BOLD));
    EXPECT_FALSE(s.tree.GetItemState(s.Item("a"), TVIS_BOLD));
    s.tree.SelectItem(s.Item("c"));
    EXPECT_EQ(s.CurrentAlbum(), "c");
}

TEST(ProjectTree, CommandsEditTheProjectAndOneUndoTakesEachBack) {
    // The command acts on the selected item: 32788 deletes an album when b is selected and a whole
    // group when G3 is. The boxes field counts the questions, so b goes without one, while c, the
    // only album of G2, needs one and takes its group with it.
    struct Case {
        const char* what;
        const char* select;
        UINT command;
        int answer;
        const char* expected;
        size_t boxes;
    } cases[] = {
        {"new album in the current group", "G2", 32796, IDYES, "G1[a,b] G2[c,*] G3[d,e]", 0},
        {"new album group", "a", 32779, IDYES, "G1[a,b] G2[c] G3[d,e] *[*]", 0},
        {"delete an album without slides", "b", 32788, IDYES, "G1[a] G2[c] G3[d,e]", 0},
        {"delete the only album, confirmed", "c", 32788, IDYES, "G1[a,b] G3[d,e]", 1},
        {"delete the only album, declined", "c", 32788, IDNO, kStart, 1},
        {"delete a group of two albums, confirmed", "G3", 32788, IDYES, "G1[a,b] G2[c]", 1},
        {"delete a group of two albums, declined", "G3", 32788, IDNO, kStart, 1},
        {"move a group up", "G2", 32889, IDYES, "G2[c] G1[a,b] G3[d,e]", 0},
        {"move the first group up: nothing", "G1", 32889, IDYES, kStart, 0},
        {"move an album down", "a", 32890, IDYES, "G1[b,a] G2[c] G3[d,e]", 0},
        {"move the last album down: nothing", "e", 32890, IDYES, kStart, 0},
        {"loop on", "d", 32795, IDYES, "G1[a,b] G2[c] G3~[d,e]", 0},
        {"an album to a group of its own", "a", 32783, IDYES, "G1[b] G2[c] G3[d,e] *[a]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh scene, so no edit or undo step carries over to the next.
        Scene s;
        s.tree.SelectItem(s.Item(c.select));
        s.boxAnswer = c.answer;
        s.tree.SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_EQ(s.Model(), c.expected);
        EXPECT_EQ(s.Tree(), c.expected);
        EXPECT_EQ(s.boxes.size(), c.boxes);
        // A new group opens its label for editing at once, ready to be named.
        if (c.command == 32779) {
            EXPECT_TRUE(s.tree.IsEditingLabel());
        }
        // The std::string makes this a comparison of text and not of pointers. Cases that leave
        // the project as it was have no edit to take back.
        if (std::string(c.expected) != kStart) {
            EXPECT_TRUE(s.doc.IsModified());
            s.ExpectOneUndoStep(kStart);
        }
    }
}

TEST(ProjectTree, RenamesTrimAndBlankNamesChangeNothing) {
    Scene s;
    s.tree.RenameItem(s.Item("b"), "  z \t");
    s.tree.RenameItem(s.Item("c"), "   ");
    s.tree.RenameItem(s.Item("project"), "z");
    EXPECT_EQ(s.Model(), "G1[a,z] G2[c] G3[d,e]");
    EXPECT_EQ(s.Tree(), "G1[a,z] G2[c] G3[d,e]");
    EXPECT_EQ(s.tree.GetItemText(s.tree.GetProjectItem()), "Project (album groups: 3)");
    // Three renames were asked for and one took effect. A single undo reaches the start only if
    // the refused ones left no undo step of their own.
    s.ExpectOneUndoStep(kStart);
}

TEST(ProjectTree, TheLabelEditorRenamesOnEnterAndNeverOpensOnTheProject) {
    Scene s;
    EXPECT_FALSE(s.tree.EditLabel(s.tree.GetProjectItem()));
    ASSERT_TRUE(s.tree.EditLabel(s.Item("d")));
    // The label editor is a line edit inside the viewport of the tree widget, so it can be found
    // by its type.
    auto* editor = s.tree.GetTree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(" z ");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(s.tree.IsEditingLabel());
    EXPECT_EQ(s.Model(), "G1[a,b] G2[c] G3[z,e]");
    // A closed editor may still be waiting for its deferred deletion. Carrying that out now keeps
    // the next findChild from returning the old editor instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(s.tree.EditLabel(s.Item("G2")));
    editor = s.tree.GetTree()->viewport()->findChild<QLineEdit*>();
    editor->setText("b");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(s.Model(), "G1[a,b] G2[c] G3[z,e]");
}

TEST(ProjectTree, TheOnlyGroupStays) {
    Scene s;
    s.tree.DeleteGroupItem(s.Item("G3"));
    s.tree.DeleteGroupItem(s.Item("G2"));
    ASSERT_EQ(s.Model(), "G1[a,b]");
    s.tree.DeleteAlbumItem(s.Item("b"));
    // Earlier deletions asked questions too, for instance the one of G3 with its two albums; they
    // must not count in the check below.
    s.boxes.clear();
    // The question about the group, then the warning that it stays.
    s.tree.SelectItem(s.Item("a"));
    s.tree.SendMessage(WM_COMMAND, 32788, 0);
    EXPECT_EQ(s.boxes.size(), 2u);
    EXPECT_EQ(s.Model(), "G1[a]");
}

TEST(ProjectTree, NoAlbumPastTheNinetySeventh) {
    Scene s;
    // The scene starts with five albums and the rest go into G2 through the model, which bypasses
    // the tree's own check of the limit.
    while (s.Project()->GetAlbumCount() < CPanelOvervwTree::kMaxAlbums)
        s.Project()->GetGroup(1)->NewAlbum(nullptr);
    s.tree.Rebuild();
    const std::string full = s.Model();
    // A new group is refused as well as a new album, because a group always comes with an album.
    EXPECT_FALSE(s.tree.AddItem(FALSE));
    EXPECT_FALSE(s.tree.AddItem(TRUE));
    EXPECT_FALSE(s.tree.NewFolderGroup("Holiday"));
    EXPECT_EQ(s.Model(), full);
    EXPECT_EQ(s.Project()->GetAlbumCount(), 97);
}

TEST(ProjectTree, AFolderGroupIsNamedAfterTheFolderAndSelected) {
    Scene s;
    ASSERT_TRUE(s.tree.NewFolderGroup("  Holiday "));
    // Added so that Model() prints the new group's name; without it the group would read "*[*]".
    // The expected text also shows that the blanks around the name were trimmed.
    s.names.insert("Holiday");
    EXPECT_EQ(s.Model(), "G1[a,b] G2[c] G3[d,e] Holiday[*]");
    EXPECT_EQ(s.tree.GetSelectedItem(), s.Item("Holiday"));
    // The five albums of the scene take 0 to 4, so the album of the new last group is 5.
    EXPECT_EQ(s.Project()->GetCurrentAlbumIndex(), 5);
    s.ExpectOneUndoStep(kStart);
}

TEST(ProjectTree, DropsReorderAndMergeGroupsAndMoveAlbums) {
    // For a merge, below tells on which side of the target album the dragged group's albums go in.
    // Below a and above b are the same gap in G1[a,b], so both give G1[a,d,e,b]. IDOK counts as
    // consent like IDYES; IDNO leaves everything in place.
    struct Case {
        const char* what;
        const char* dragged;
        const char* target;
        BOOL below;
        int askAnswer;
        const char* expected;
        const char* current;  // the current album afterwards
        size_t asked;
    } cases[] = {
        {"a group before another", "G3", "G1", FALSE, IDYES, "G3[d,e] G1[a,b] G2[c]", "a", 0},
        {"a group after another", "G1", "G2", TRUE, IDYES, "G2[c] G1[a,b] G3[d,e]", "a", 0},
        {"a group onto an album, merged below it", "G3", "a", TRUE, IDYES, "G1[a,d,e,b] G2[c]", "e",
         1},
        {"a group onto an album, merged above it", "G3", "b", FALSE, IDYES, "G1[a,d,e,b] G2[c]",
         "e", 1},
        {"a merge declined", "G3", "a", TRUE, IDNO, kStart, "a", 1},
        {"a merge silenced", "G3", "a", TRUE, IDOK, "G1[a,d,e,b] G2[c]", "e", 1},
        {"an album onto a group", "d", "G1", TRUE, IDYES, "G1[a,b,d] G2[c] G3[e]", "d", 0},
        {"an album before another", "e", "a", FALSE, IDYES, "G1[e,a,b] G2[c] G3[d]", "e", 0},
        {"an album within its group", "a", "b", TRUE, IDYES, "G1[b,a] G2[c] G3[d,e]", "a", 0},
        {"the only album of a group", "c", "G3", TRUE, IDYES, "G1[a,b] G3[d,e,c]", "c", 0},
        {"an album onto the project", "b", "project", TRUE, IDYES, "G1[a] G2[c] G3[d,e] *[b]", "b",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.askAnswer = c.askAnswer;
        s.tree.MoveBranch(s.Item(c.dragged), s.Item(c.target), c.below);
        EXPECT_EQ(s.Model(), c.expected);
        EXPECT_EQ(s.Tree(), c.expected);
        // After a merge the current album is e, the one that was current in G3. Reordering groups
        // leaves a current even though its index changes.
        EXPECT_EQ(s.CurrentAlbum(), c.current);
        // An assertion that ends the test, because asked[0] is read next.
        ASSERT_EQ(s.asked.size(), c.asked);
        if (c.asked) {
            EXPECT_EQ(s.asked[0], "WarnMoveAlbumGrp");
        }
        // The count in the caption has to follow the drop: a merge brings it from 3 to 2, an album
        // dropped on the project raises it to 4, and moving c away removes the emptied G2.
        EXPECT_EQ(s.tree.GetItemText(s.tree.GetProjectItem()),
                  "Project (album groups: " + std::to_string(s.Project()->GetGroupCount()) + ")");
        if (std::string(c.expected) != kStart)
            s.ExpectOneUndoStep(kStart);
    }
}

TEST(ProjectTree, AGroupDraggedOverTheProjectOrAnAlbumLightsAGroup) {
    Scene s;
    // Dragging needs a drag under way: the checks the drop makes are the
    // same ones.
    struct Case {
        const char* over;
        BOOL fromTimer;
        const char* lit;
    } cases[] = {
        {"project", FALSE, "G1"}, {"c", TRUE, "G2"}, {"c", FALSE, "c"}, {"G2", FALSE, "G2"}};
    // An album drag allows any target outside the dragged branch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        // The result is the item to light, which need not be the one passed in: the project gives
        // G1, and c gives its group G2 when the call comes from the timer but c itself otherwise.
        HTREEITEM lit = s.tree.CanDropOn(s.Item(c.over), c.fromTimer);
        EXPECT_EQ(lit, s.Item(c.lit));
    }
}

TEST(ProjectTree, SlidesDroppedOnAnAlbumMoveThere) {
    // A drop on a group goes to the group's current album, so G3 leads to e and not to d. Album a
    // is where the slides come from, and the project item takes none.
    struct Case {
        const char* target;
        const char* destination;  // "" when nothing moves
    } cases[] = {{"c", "c"}, {"G3", "e"}, {"a", ""}, {"project", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Scene s;
        CPanelMainThumb view;
        ASSERT_TRUE(view.CreateView(&s.top, RECT{0, 0, 200, 200}));
        view.OnUpdate(kHintProject, nullptr);
        // The tree gets the view whose selected slides are dropped through this hook. It holds a
        // reference to the local view, so no drop may be handled after the view is gone.
        s.tree.SetViewHook([&view] { return &view; });
        for (int i = 0; i < 3; ++i)
            view.InsertBlankSlide(i, FALSE);
        view.Refresh();
        // The first and third slides are selected, so the selection has a gap and one slide must
        // stay behind.
        view.SetSelected(0, TRUE);
        view.SetSelected(2, TRUE);
        CAlbum* a = s.Project()->GetGroup(0)->GetAlbum(0);
        ASSERT_EQ(a->GetSlideCount(), 3);
        // Drops the undo steps of the setup, so that the undo below takes back the move and not
        // the inserting of a slide.
        s.doc.ClearAll();
        s.doc.PushSnapshot();
        // The message is posted, not sent, so nothing has moved until the events are processed. It
        // carries the item handle, and the tree must not be rebuilt in between.
        s.tree.PostMessage(WM_TREE_SLIDES_DROPPED, reinterpret_cast<WPARAM>(s.Item(c.target)), 0);
        QApplication::processEvents();
        // Stays null when no album has the expected name, which marks the cases where nothing
        // moves.
        CAlbum* destination = nullptr;
        for (int i = 0; i < s.Project()->GetAlbumCount(); ++i)
            if (s.Project()->GetAlbum(i)->GetName(FALSE) == c.destination)
                destination = s.Project()->GetAlbum(i);
        // Two of the three slides leave, so one remains; otherwise all three do.
        EXPECT_EQ(a->GetSlideCount(), destination ? 1 : 3);
        if (destination) {
            EXPECT_EQ(destination->GetSlideCount(), 2);
            s.doc.OnEditUndo();
            // The album is fetched again from the project, so the check does not rely on the
            // pointer a outliving the undo.
            EXPECT_EQ(s.Project()->GetGroup(0)->GetAlbum(0)->GetSlideCount(), 3);
        }
        // The view is a child of s.top and is closed first, while its parent window still exists.
        view.DestroyWindow();
    }
}
