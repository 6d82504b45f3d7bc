// The test program's global operator new and delete: they forward to malloc
// and free and, while counting is on, count, so that a test can check that
// nothing allocates during a tick. Only the tests have this; the game does
// not replace the operators.
#include "CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gCounting{false};
std::atomic<uint64_t> gAllocations{0};

// Kept out of line, so that a tool that replaces the operators again, such
// as valgrind, sees every call.
[[gnu::noinline]] void* allocate(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n == 0 ? 1 : n);
}

[[gnu::noinline]] void release(void* p) { std::free(p); }

class Counter : public hb::soak::AllocationCounter {
public:
    void count(bool on) const override { gCounting.store(on, std::memory_order_relaxed); }
    uint64_t total() const override { return gAllocations.load(std::memory_order_relaxed); }
};

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace hb::test {

const soak::AllocationCounter& allocationCounter() {
    static const Counter counter;
    return counter;
}

}  // namespace hb::test
