/*
 * Keeps a container's child list and each child's parent link in step, and sets changed_ on each
 * add, remove or deleteAll.
 */
#include "AContainer.h"

#include <algorithm>

#include "AComponent.h"

namespace trelmon {

void AContainer::add(AComponent* child) {
    if (!child) return;
    child->setParent(this);
    children_.push_back(child);
    child->setPainted(false);
    changed_ = true;
}

void AContainer::remove(AComponent* child) {
    if (!child) return;
    child->setParent(nullptr);
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    changed_ = true;
}

bool AContainer::contains(const AComponent* child) const {
    return std::find(children_.begin(), children_.end(), child) != children_.end();
}

void AContainer::deleteAll() {
    std::vector<AComponent*> children;
    // Swapping empties children_ before any child is deleted, so the list never holds a freed
    // pointer during the loop.
    children.swap(children_);
    for (AComponent* child : children) {
        child->setParent(nullptr);
        delete child;
    }
    changed_ = true;
}

}  // namespace trelmon
