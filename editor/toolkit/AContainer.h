// An ordered list of child components (the order they were added in, later ones on top).
#pragma once

#include <vector>

namespace trelmon {

class AComponent;

class AContainer {
public:
    AContainer() = default;
    // Frees the list; the children are deleted only by deleteAll.
    virtual ~AContainer() = default;
    AContainer(const AContainer&) = delete;
    AContainer& operator=(const AContainer&) = delete;

    virtual void add(AComponent* child);
    virtual void remove(AComponent* child);
    virtual void invalidateChild(AComponent* child) = 0;
    bool contains(const AComponent* child) const;
    void deleteAll();

    const std::vector<AComponent*>& children() const { return children_; }

protected:
    std::vector<AComponent*> children_;
    bool changed_ = false;
};

}  // namespace trelmon
