/*
 * Takes the place of the C library's allocation functions and of operator new and delete,
 * forwarding to the library's own entry points and keeping three atomic totals: blocks handed out,
 * bytes live and the highest live figure. A new block passes through Acquired after the library
 * returns it, and a freed one through Released before the library takes it back. The aligned forms
 * share CountedAligned, while the plain forms of operator new go through malloc, so a block is
 * counted once whichever way it was asked for. Benchmarks read the totals before and after a piece
 * of work.
 */
#include "tests/bench/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

// The C library's own allocator, which the replacements below forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::uint64_t> allocations{0};
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

// Adds the usable size rather than the size asked for, because that is the figure Released can
// still read from the block later; the two then cancel exactly. A failed allocation counts
// nothing.
void Acquired(void* block) {
    if (block == nullptr) {
        return;
    }
    allocations.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the total before the addition, so the size is added once more to get the
    // total that includes this block.
    const std::int64_t live =
        liveBytes.fetch_add(std::int64_t(malloc_usable_size(block)), std::memory_order_relaxed) +
        std::int64_t(malloc_usable_size(block));
    std::int64_t peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends when this total is stored or another thread
    // has stored one at least as high.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
}

// Must run while the block is still allocated, since its size is read from the block itself.
void Released(void* block) {
    if (block != nullptr) {
        liveBytes.fetch_sub(std::int64_t(malloc_usable_size(block)), std::memory_order_relaxed);
    }
}

void* CountedAligned(std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    Acquired(block);
    return block;
}

} // namespace

std::uint64_t AllocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

std::int64_t LiveHeapBytes() {
    return liveBytes.load(std::memory_order_relaxed);
}

std::int64_t PeakHeapBytes() {
    return peakBytes.load(std::memory_order_relaxed);
}

void ResetHeapPeak() {
    // The peak starts again from what is live now, not from zero: with 1000 bytes held, it reads
    // 1000 until more is allocated.
    peakBytes.store(liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

extern "C" {

void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    Acquired(block);
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    Acquired(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    // A moved or resized block counts as a new allocation; the old one is given back.
    const std::int64_t before = block != nullptr ? std::int64_t(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr) {
        // A null result for size 0 means the old block was freed, so its bytes are taken off. For
        // another size it means failure: the old block stays valid and the totals stay as they
        // are.
        if (size == 0) {
            liveBytes.fetch_sub(before, std::memory_order_relaxed);
        }
        return nullptr;
    }
    // Taken off before the new block is added, so the peak does not hold both. With nothing else
    // live, growing 100 usable bytes to 200 gives a peak of 200, not 300.
    liveBytes.fetch_sub(before, std::memory_order_relaxed);
    Acquired(moved);
    return moved;
}

void free(void* block) {
    Released(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return CountedAligned(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return CountedAligned(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* block = CountedAligned(alignment, size);
    if (block == nullptr) {
        // The failure is returned as an error code and the caller's pointer is left untouched.
        return ENOMEM;
    }
    *out = block;
    return 0;
}

} // extern "C"

void* operator new(std::size_t size) {
    // malloc may answer null for size 0, which would look like a failure here; asking for one byte
    // keeps null for real exhaustion.
    void* block = malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    void* block = CountedAligned(std::size_t(alignment), size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void operator delete(void* block) noexcept {
    free(block);
}
void operator delete[](void* block) noexcept {
    free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    // The C library accepts blocks from its aligned allocator in plain free, so the aligned forms
    // of delete need no path of their own.
    free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    free(block);
}
