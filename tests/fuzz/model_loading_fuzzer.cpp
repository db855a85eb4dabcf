// The model path under libFuzzer's byte mutation: loading, the load-time check, posing and
// drawing of one input (model_path_input.h).

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/model_path_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunModelPathInput(data, size);
    return 0;
}
