#pragma once
// The one-input body of the model-path fuzz targets: feeds one input through loading, the
// load-time check, posing and drawing. An input that begins with "PACK" is read as a whole
// archive (so the texture and sequence-group companions can be fuzzed too); any other input
// is the main model file of an archive holding only it. The archive is read from memory
// through the reader's own stream.

#include <cstddef>
#include <cstdint>

// Runs one input; true when its character passed the load-time check and was posed and drawn.
bool RunModelPathInput(const std::uint8_t* data, std::size_t size);
