#pragma once
// A mutator of model-path fuzz inputs that speaks the formats: it finds the archive's
// directory and the model images' tables, records and streams (model_structure_map.h) and
// edits them as a careful attacker would. Counts and indices are set at and around their
// limits and the fixed table capacities, offsets are pointed at other tables, at the image's
// end or into overlapping records, floats become NaN, infinities, huge or subnormal, records
// are swapped, duplicated or cut, run and command lengths are put off by one. Most edits keep
// the rest of the file consistent, so that the input still passes the load-time check; a
// share breaks it on purpose. A plain library: libFuzzer's own mutation comes in as a
// function, so the mutator runs and is tested without libFuzzer.

#include <cstddef>
#include <cstdint>

namespace fuzzmut {

// libFuzzer's byte mutation (LLVMFuzzerMutate): mutates size bytes in place, at most maxSize.
using ByteMutator = std::size_t (*)(std::uint8_t* data, std::size_t size, std::size_t maxSize);

struct Options {
    int bytePercent = 20;  // share of calls handed to the byte mutator, when there is one
    int breakPercent = 25; // share of edits that choose a value breaking the file's consistency
};

// Mutates the input of size bytes in a buffer of maxSize bytes in place; returns the new size,
// at most maxSize. Nothing is written at or beyond maxSize.
std::size_t Mutate(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::uint32_t seed,
                   ByteMutator bytes, const Options& options = {});

// Writes into out (maxOutSize bytes) the first input with records, streams or a whole member
// of the second spliced into it; returns the size written, at most maxOutSize.
std::size_t CrossOver(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second,
                      std::size_t secondSize, std::uint8_t* out, std::size_t maxOutSize,
                      std::uint32_t seed, const Options& options = {});

} // namespace fuzzmut
