/*
 * Counts global allocations made on the current thread while an AllocationScope is open, by
 * routing every non-aligned operator new through helpers that bump a per-thread total. A scope
 * snapshots that total on opening and reports the difference in count(). Frees go straight to
 * std::free and are never counted.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Both are thread_local, so a scope on one thread ignores allocations made by any other thread.
thread_local bool counting = false;
thread_local std::int64_t allocations = 0;

void* allocate(std::size_t size) {
    if (counting) ++allocations;
    // A zero-byte request becomes one byte: malloc(0) may return null, which would wrongly throw
    // bad_alloc here.
    if (size == 0) size = 1;
    if (void* p = std::malloc(size)) return p;
    throw std::bad_alloc();
}

void* allocateNoThrow(std::size_t size) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

namespace allocationcounter {

// The constructor notes the thread's running total as the starting point and remembers the flag it
// found. It then switches counting on.
AllocationScope::AllocationScope() : start_(allocations), wasCounting_(counting) {
    counting = true;
}

// Restoring the remembered flag, rather than clearing it, lets an inner scope close while an outer
// one keeps counting.
AllocationScope::~AllocationScope() {
    counting = wasCounting_;
}

std::int64_t AllocationScope::count() const {
    return allocations - start_;
}

}  // namespace allocationcounter

// The replaceable global allocation functions (the aligned forms keep their defaults, which
// neither the engine nor these tests use).
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
