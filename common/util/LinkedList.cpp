/*
 * Links, cuts, sorts and frees nodes that carry their own neighbour pointers. There is no separate
 * list object here: an operation starts at a node and walks to either end when it needs to. Insert
 * and Sort can change which node comes first, so a caller that keeps the first node must then
 * update its pointer.
 */
#include "common/util/LinkedList.h"

LLinkedList::~LLinkedList() {
    Unlink();
}

void LLinkedList::Unlink() {
    if (m_prev)
        m_prev->m_next = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    m_prev = m_next = nullptr;
}

int LLinkedList::Find(std::uintptr_t data) {
    for (LLinkedList* n = this; n; n = n->Next())
        if (n->GetData() == data)
            return 0;
    return -1;
}

LLinkedList* LLinkedList::Head() {
    LLinkedList* n = this;
    while (n->m_prev)
        n = n->m_prev;
    return n;
}

LLinkedList* LLinkedList::Tail() {
    LLinkedList* n = this;
    while (n->m_next)
        n = n->m_next;
    return n;
}

// This node must not be part of the chain that starts at node, or the links would form a loop.
void LLinkedList::Insert(LLinkedList* node, bool after) {
    if (!node || node == this)
        return;
    // The cut comes before m_next is read below: if node already follows this one, an uncut m_next
    // would link the chain's tail back to node.
    if (node->m_prev) {
        node->m_prev->m_next = nullptr;
        node->m_prev = nullptr;
    }
    LLinkedList* last = node;
    while (last->m_next)
        last = last->m_next;
    if (after) {
        last->m_next = m_next;
        if (m_next)
            m_next->m_prev = last;
        m_next = node;
        node->m_prev = this;
    } else {
        node->m_prev = m_prev;
        if (m_prev)
            m_prev->m_next = node;
        last->m_next = this;
        m_prev = last;
    }
}

void LLinkedList::Append(LLinkedList* node) {
    Tail()->Insert(node, true);
}

int LLinkedList::Count() {
    int n = 0;
    for (LLinkedList* p = this; p; p = p->m_next)
        ++n;
    return n;
}

int LLinkedList::Index() {
    int n = 0;
    for (LLinkedList* p = m_prev; p; p = p->m_prev)
        ++n;
    return n;
}

int LLinkedList::Compare(LLinkedList* other) {
    if (!other)
        return 0;
    std::uintptr_t mine = GetData(), theirs = other->GetData();
    return theirs < mine ? 1 : (theirs > mine ? -1 : 0);
}

void LLinkedList::FreeList(LLinkedList* node) {
    if (!node)
        return;
    LLinkedList* n = node->Head();
    while (n) {
        LLinkedList* next = n->m_next;
        // With the links cleared first, the destructor's Unlink finds no neighbour to touch.
        n->m_prev = n->m_next = nullptr;
        if (next)
            next->m_prev = nullptr;
        delete n;
        n = next;
    }
}

void LLinkedList::Remove(LLinkedList* node) {
    delete node;  // the destructor unlinks
}

// On A-B-C-D, start A with steps 2 returns C and leaves A-B. Steps 0 cuts before start itself,
// which gives null when start is the head.
LLinkedList* LLinkedList::Cut(LLinkedList* start, int steps) {
    if (!start || steps < 0)
        return nullptr;
    LLinkedList* n = start;
    for (int i = 0; i < steps && n; ++i)
        n = n->m_next;
    if (!n || !n->m_prev)
        return nullptr;
    n->m_prev->m_next = nullptr;
    n->m_prev = nullptr;
    return n;
}

LLinkedList* LLinkedList::Detach(LLinkedList* node) {
    if (!node || !node->m_next)
        return nullptr;
    LLinkedList* rest = node->m_next;
    rest->m_prev = nullptr;
    node->m_next = nullptr;
    return rest;
}

LLinkedList* LLinkedList::Sort(LLinkedList* node, bool ascending) {
    if (!node)
        return nullptr;
    // Insertion from the back: each node goes before the first node of the
    // sorted rest that it does not follow, so equal nodes keep their order.
    // The recursion the list is defined by is unrolled to keep long lists
    // off the stack.
    LLinkedList* first = node->Head();
    LLinkedList* sorted = first->Tail();
    LLinkedList* cur = sorted->m_prev;
    while (cur) {
        LLinkedList* before = cur->m_prev;
        cur->Unlink();
        const int goesAfter = ascending ? 1 : -1;
        // The search begins at the sorted head, so the unsorted front is not compared. For 3, 1, 2
        // ascending, 1 goes before 2, then 3 passes both and lands at the end.
        LLinkedList* at = sorted;
        LLinkedList* last = nullptr;
        while (at && cur->Compare(at) == goesAfter) {
            last = at;
            at = at->m_next;
        }
        if (at) {
            at->Insert(cur, false);
            if (at == sorted)
                sorted = cur;
        } else {
            // The sorted part is never empty, so running off its end means last holds its tail.
            last->Insert(cur, true);
        }
        // Re-join the unsorted front to the new sorted head.
        if (before) {
            before->m_next = sorted;
            sorted->m_prev = before;
        }
        cur = before;
    }
    return sorted;
}
