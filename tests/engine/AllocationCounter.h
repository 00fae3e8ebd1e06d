// Counts the calls of the global allocation functions made by the current thread while a scope
// is open. The engine test program replaces operator new and operator delete for this (see
// AllocationCounter.cpp); only one such replacement can exist in a program.
#pragma once

#include <cstdint>

namespace allocationcounter {

class AllocationScope {
public:
    AllocationScope();
    ~AllocationScope();
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

    // Allocations made by this thread since the scope opened.
    std::int64_t count() const;

private:
    std::int64_t start_ = 0;
    bool wasCounting_ = false;
};

}  // namespace allocationcounter
