// The model path under a mutator that speaks the archive and model formats
// (model_mutator.h): the same one input as the byte-mutating target, whose edits mostly keep
// the files consistent, so that inputs pass the load-time check and reach posing and drawing.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/model_mutator.h"
#include "tests/fuzz/model_path_input.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunModelPathInput(data, size);
    return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
    return fuzzmut::Mutate(data, size, maxSize, seed, LLVMFuzzerMutate);
}

extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* first, std::size_t firstSize,
                                                 const std::uint8_t* second, std::size_t secondSize,
                                                 std::uint8_t* out, std::size_t maxOutSize,
                                                 unsigned int seed) {
    return fuzzmut::CrossOver(first, firstSize, second, secondSize, out, maxOutSize, seed);
}
