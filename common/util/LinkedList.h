#pragma once

// The doubly linked list node that the DVD authoring objects derive from. A
// list is its first node; whoever owns a list keeps that node. A plain node
// with a data value puts an object into a second list.
//
// LListT is a typed list of such nodes for owners that keep the list itself
// (first, last, insert after, delete all).

#include <cstdint>

class LLinkedList {
public:
    LLinkedList() = default;
    explicit LLinkedList(std::uintptr_t data) : m_data(data) {}
    // Unlinks the node, so deleting a node never leaves its neighbours dangling.
    virtual ~LLinkedList();
    LLinkedList(const LLinkedList&) = delete;
    LLinkedList& operator=(const LLinkedList&) = delete;

    virtual std::uintptr_t GetData() { return m_data; }
    virtual std::uintptr_t SetData(std::uintptr_t data) { return m_data = data; }
    // 0 when this node or one after it holds data (compared through GetData),
    // else -1: the search only goes forward.
    virtual int Find(std::uintptr_t data);
    virtual LLinkedList* Prev() { return m_prev; }
    virtual LLinkedList* Next() { return m_next; }
    virtual LLinkedList* Head();
    virtual LLinkedList* Tail();
    // Inserts the chain from node to its tail after this node, or before it
    // when after is false. The node is first cut from whatever precedes it.
    virtual void Insert(LLinkedList* node, bool after = true);
    // Links node (and the chain after it) behind the tail of this list.
    virtual void Append(LLinkedList* node);
    // Nodes from this one to the tail (at least 1).
    virtual int Count();
    // Nodes before this one.
    virtual int Index();
    // 1 when other's data is below this node's, -1 when above, 0 when equal
    // or when there is no other node; data compared unsigned.
    virtual int Compare(LLinkedList* other);

    static LLinkedList* CreateNode(std::uintptr_t data) { return new LLinkedList(data); }
    // Destroys every node of the list that holds node, from its head.
    static void FreeList(LLinkedList* node);
    // Unlinks and destroys one node.
    static void Remove(LLinkedList* node);
    // Cuts the list before the node `steps` nodes after start and returns the
    // cut-off part; null when the list is shorter or the cut would fall
    // before a first node.
    static LLinkedList* Cut(LLinkedList* start, int steps);
    // Detaches the part after node and returns it (null when none).
    static LLinkedList* Detach(LLinkedList* node);
    // Stable sort of the list that holds node; returns the new first node.
    static LLinkedList* Sort(LLinkedList* node, bool ascending = true);

protected:
    // Splices out of the list: neighbours are joined, own links cleared.
    void Unlink();

private:
    LLinkedList* m_prev = nullptr;
    LLinkedList* m_next = nullptr;
    std::uintptr_t m_data = 0;
};

// A list of T (derived from LLinkedList) that owns its nodes.
template <class T>
class LListT {
public:
    LListT() = default;
    ~LListT() { DeleteAll(); }
    LListT(const LListT&) = delete;
    LListT& operator=(const LListT&) = delete;

    T* First() const { return m_first; }
    T* Last() const { return m_first ? static_cast<T*>(m_first->Tail()) : nullptr; }
    static T* Next(T* node) { return static_cast<T*>(node->Next()); }
    static T* Prev(T* node) { return static_cast<T*>(node->Prev()); }
    bool IsEmpty() const { return m_first == nullptr; }

    // Links node after `after`, or at the front when after is null.
    void InsertAfter(T* after, T* node) {
        if (!after) {
            if (m_first)
                m_first->Insert(node, false);
            m_first = node;
        } else {
            after->Insert(node, true);
        }
    }
    void Append(T* node) { InsertAfter(Last(), node); }

    void DeleteAll() {
        if (m_first)
            LLinkedList::FreeList(m_first);
        m_first = nullptr;
    }

private:
    T* m_first = nullptr;
};
