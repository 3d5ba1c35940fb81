#pragma once

#include <vector>

namespace velmora::Tree
{
/** A node of a tree of T objects: the parent that last adopted it and its children in visiting order.
    The node owns neither; whoever builds the tree decides who deletes whom. [one thread at a time] */
template <typename T>
class Node
{
public:
    virtual ~Node() = default;

    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;

    /** The node that last added this one as a child; null for a root. */
    [[nodiscard]] T* getParent() const noexcept { return parent; }

    /** The children in the order every tree walk visits them. */
    [[nodiscard]] const std::vector<T*>& getChildren() const noexcept { return children; }

protected:
    Node() = default;

    T* parent = nullptr;
    std::vector<T*> children;
};
} // namespace velmora::Tree
