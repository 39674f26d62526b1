/*
 * Checks a doubly linked list of heap nodes, each holding one integer, and the typed list class
 * built on it. Most tests build nodes with a helper, relink them, then walk the result forward and
 * compare its integers with the expected order. Node pointers stay in vectors, so a test can still
 * reach a node after it has moved to another list. Each separate list left at the end of a test
 * has to be freed on its own.
 */
#include "common/util/LinkedList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Shared by the whole run, so a test that checks it sets it to zero first.
int g_destroyed = 0;

// The base destructor is virtual, so deleting a node through a base pointer is counted too.
struct Counted : LLinkedList {
    explicit Counted(std::uintptr_t d) : LLinkedList(d) {}
    ~Counted() override { ++g_destroyed; }
};

// A chain of nodes with the given data, returned as its nodes in order.
std::vector<LLinkedList*> Chain(const std::vector<std::uintptr_t>& data) {
    std::vector<LLinkedList*> nodes;
    for (std::uintptr_t d : data) {
        nodes.push_back(new Counted(d));
        if (nodes.size() > 1)
            nodes.front()->Append(nodes.back());
    }
    return nodes;
}

std::vector<std::uintptr_t> DataOf(LLinkedList* first) {
    std::vector<std::uintptr_t> out;
    for (LLinkedList* n = first; n; n = n->Next())
        out.push_back(n->GetData());
    return out;
}

}  // namespace

TEST(LinkedList, CountIndexHeadTailAndForwardFind) {
    auto n = Chain({10, 20, 30, 40});
    EXPECT_EQ(4, n[0]->Count());
    EXPECT_EQ(1, n[3]->Count());
    EXPECT_EQ(0, n[0]->Index());
    EXPECT_EQ(2, n[2]->Index());
    EXPECT_EQ(n[0], n[2]->Head());
    EXPECT_EQ(n[3], n[1]->Tail());
    // The result is not a position: 30 sits at index 2, yet both searches give 0 for found.
    EXPECT_EQ(0, n[0]->Find(30));
    EXPECT_EQ(0, n[2]->Find(30));
    EXPECT_EQ(-1, n[3]->Find(30));  // the search never looks back
    EXPECT_EQ(-1, n[0]->Find(99));
    EXPECT_EQ(7u, n[1]->SetData(7));
    EXPECT_EQ(-1, n[1]->Compare(n[0]));  // 10 above 7
    EXPECT_EQ(1, n[0]->Compare(n[1]));
    EXPECT_EQ(0, n[1]->Compare(nullptr));
    LLinkedList::FreeList(n[2]);
}

TEST(LinkedList, InsertsWholeChainsAfterOrBefore) {
    g_destroyed = 0;
    auto a = Chain({1, 2, 3});
    auto b = Chain({7, 8});
    a[0]->Insert(b[0], true);
    EXPECT_EQ((std::vector<std::uintptr_t>{1, 7, 8, 2, 3}), DataOf(a[0]));
    auto c = Chain({5, 6});
    a[0]->Insert(c[0], false);  // before the old head: c is the new head
    EXPECT_EQ((std::vector<std::uintptr_t>{5, 6, 1, 7, 8, 2, 3}), DataOf(c[0]));
    // A node from the middle of another list is cut from what precedes it.
    auto d = Chain({20, 21});
    a[1]->Insert(d[1], true);
    EXPECT_EQ((std::vector<std::uintptr_t>{5, 6, 1, 7, 8, 2, 21, 3}), DataOf(c[0]));
    EXPECT_EQ(1, d[0]->Count());

    LLinkedList::Remove(b[0]);
    EXPECT_EQ((std::vector<std::uintptr_t>{5, 6, 1, 8, 2, 21, 3}), DataOf(c[0]));
    LLinkedList::FreeList(a[2]);  // from the head of its list
    // Remove destroyed one node (7) and FreeList the seven still linked; 20 was cut off earlier
    // and is still alive.
    EXPECT_EQ(8, g_destroyed);
    LLinkedList::FreeList(d[0]);
}

TEST(LinkedList, CutAndDetach) {
    auto n = Chain({1, 2, 3, 4});
    EXPECT_EQ(nullptr, LLinkedList::Cut(n[0], 0));  // before a first node
    // The offset counts from the given node: index 1 plus 3 is 4, one past the last index.
    EXPECT_EQ(nullptr, LLinkedList::Cut(n[1], 3));  // past the tail
    LLinkedList* rest = LLinkedList::Cut(n[1], 1);
    ASSERT_EQ(n[2], rest);
    EXPECT_EQ((std::vector<std::uintptr_t>{1, 2}), DataOf(n[0]));
    EXPECT_EQ((std::vector<std::uintptr_t>{3, 4}), DataOf(rest));
    // Detach hands back the node that followed, leaving three separate lists to free below.
    EXPECT_EQ(n[3], LLinkedList::Detach(n[2]));
    EXPECT_EQ(nullptr, LLinkedList::Detach(n[3]));
    EXPECT_EQ(nullptr, n[3]->Prev());
    LLinkedList::FreeList(n[0]);
    LLinkedList::FreeList(n[2]);
    LLinkedList::FreeList(n[3]);
}

TEST(LinkedList, SortIsStableBothWays) {
    struct Case {
        std::vector<std::uintptr_t> in;
        bool ascending;
        // Equal values keep their input order in both directions, so descending {2, 1, 2, 1} gives
        // 0, 2, 1, 3 and not the ascending order reversed.
        std::vector<int> order;  // input positions in sorted order
    };
    const Case cases[] = {
        {{3, 1, 2}, true, {1, 2, 0}},        {{2, 1, 2, 1}, true, {1, 3, 0, 2}},
        {{2, 1, 2, 1}, false, {0, 2, 1, 3}}, {{5}, true, {0}},
        {{1, 2, 3, 4}, false, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        auto n = Chain(c.in);
        // Starts from the second node to show that any node will do; the modulo picks node 0 when
        // there is just one.
        LLinkedList* first = LLinkedList::Sort(n[1 % n.size()], c.ascending);
        std::vector<int> got;
        // Nodes are matched by address, since equal values could not be told apart by their data.
        for (LLinkedList* p = first; p; p = p->Next())
            for (size_t i = 0; i < n.size(); ++i)
                if (n[i] == p)
                    got.push_back(int(i));
        EXPECT_EQ(c.order, got);
        EXPECT_EQ(nullptr, first->Prev());
        EXPECT_EQ(int(n.size()), first->Count());
        LLinkedList::FreeList(first);
    }
}

TEST(LListT, InsertAfterFirstLastAndDeleteAll) {
    g_destroyed = 0;
    {
        // The inner scope ends the list's life, which must delete its four nodes before the count
        // is read.
        LListT<Counted> list;
        EXPECT_EQ(nullptr, list.Last());
        auto* b = new Counted(2);
        auto* a = new Counted(1);
        auto* c = new Counted(3);
        list.InsertAfter(nullptr, b);
        list.InsertAfter(nullptr, a);  // at the front
        list.Append(c);
        auto* m = new Counted(9);
        list.InsertAfter(a, m);
        EXPECT_EQ(a, list.First());
        EXPECT_EQ(c, list.Last());
        EXPECT_EQ((std::vector<std::uintptr_t>{1, 9, 2, 3}), DataOf(list.First()));
        EXPECT_EQ(m, LListT<Counted>::Next(a));
    }
    EXPECT_EQ(4, g_destroyed);
}
