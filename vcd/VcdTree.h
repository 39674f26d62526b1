#pragma once
// The n-ary tree of the writer (the ISO 9660 directory tree): each node owns
// its children in order; visits go depth first (node before its children) or
// breadth first, children in order.

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

template <class T>
class VcdTreeNode {
public:
    explicit VcdTreeNode(T data, VcdTreeNode* parent = nullptr)
        : m_data(std::move(data)), m_parent(parent) {}
    VcdTreeNode(const VcdTreeNode&) = delete;
    VcdTreeNode& operator=(const VcdTreeNode&) = delete;

    T& Data() { return m_data; }
    const T& Data() const { return m_data; }
    VcdTreeNode* Parent() const { return m_parent; }
    bool IsRoot() const { return m_parent == nullptr; }
    VcdTreeNode* Root() {
        VcdTreeNode* n = this;
        while (n->m_parent)
            n = n->m_parent;
        return n;
    }

    VcdTreeNode* AddChild(T data) {
        m_children.push_back(std::make_unique<VcdTreeNode>(std::move(data), this));
        return m_children.back().get();
    }
    std::size_t ChildCount() const { return m_children.size(); }
    VcdTreeNode* Child(std::size_t i) const { return m_children[i].get(); }

    // Stable, so equal children keep their order.
    template <class Less>
    void SortChildren(Less less) {
        std::stable_sort(m_children.begin(), m_children.end(),
                         [&](const auto& a, const auto& b) { return less(a->m_data, b->m_data); });
    }

    // fn(node) returning false stops the visit; the result says whether it ran to the end.
    template <class Fn>
    bool VisitDepthFirst(Fn&& fn) {
        if (!fn(*this))
            return false;
        for (auto& c : m_children)
            if (!c->VisitDepthFirst(fn))
                return false;
        return true;
    }
    template <class Fn>
    bool VisitBreadthFirst(Fn&& fn) {
        std::deque<VcdTreeNode*> queue{this};
        while (!queue.empty()) {
            VcdTreeNode* n = queue.front();
            queue.pop_front();
            if (!fn(*n))
                return false;
            for (auto& c : n->m_children)
                queue.push_back(c.get());
        }
        return true;
    }

private:
    T m_data;
    VcdTreeNode* m_parent;
    std::vector<std::unique_ptr<VcdTreeNode>> m_children;
};
