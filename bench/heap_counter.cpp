// Counts the heap that one thread allocates through operator new while it
// asks for it, for the benchmarks that report a heap peak. Other threads,
// and the thread outside its counting, allocate as always (one test of a
// thread-local flag more). Kept in a file of its own so that the compiler
// never sees the replaced operators inlined into their callers.
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
thread_local std::int64_t inUse = 0;
thread_local std::int64_t peak = 0;
} // namespace

void twk_startHeapCount()
{
    inUse = 0;
    peak = 0;
    counting = true;
}

std::int64_t twk_heapPeakSinceStart()
{
    counting = false;
    return peak;
}

void* operator new(std::size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    if (counting) {
        inUse += static_cast<std::int64_t>(malloc_usable_size(block));
        peak = std::max(peak, inUse);
    }
    return block;
}

void operator delete(void* block) noexcept
{
    if (block != nullptr && counting)
        inUse -= static_cast<std::int64_t>(malloc_usable_size(block));
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}
