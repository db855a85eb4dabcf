#pragma once
// Counts every heap allocation of the benchmark program (malloc, calloc, realloc, the aligned
// forms and operator new all pass through one counted path), and keeps the live and peak
// number of heap bytes.

#include <cstdint>

// Allocations made since the program started.
std::uint64_t AllocationCount();
// Bytes held in heap blocks right now (usable sizes, as the C library reports them).
std::int64_t LiveHeapBytes();
// The most bytes held at once since the last ResetHeapPeak.
std::int64_t PeakHeapBytes();
void ResetHeapPeak();
