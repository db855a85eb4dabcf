#pragma once
// Small, well-formed model files that abuse what the format allows: offsets are relative, so
// any number of records may point at the same bytes. Each is written by the model writer and
// then made to share; the tests, the fuzz seeds and the benchmarks use the same ones.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelwriter/model_writer.h"
#include "tools/modelwriter/pak_writer.h"

namespace hostile {

using modelwriter::Bytes;

// Appends `copies` copies of the size-byte record at `at` to the end of the file; returns the
// offset of the first copy.
std::int32_t AppendCopies(Bytes& file, std::int32_t at, std::int32_t size, std::int32_t copies);

// 128 bones and `sequences` sequences of four blends that all use one animation block, in
// which all 6 channels of every bone of every blend play one stream of `runs` one-frame runs.
Bytes SharedStreams(std::int32_t runs, std::int32_t sequences);

// One body part whose `subModels` sub-models share one mesh, whose command stream draws
// `corners` corners in strips.
Bytes SharedSubModels(std::int32_t corners, std::int32_t subModels);

// `bodyParts` body parts that share one sub-model, whose mesh draws `corners` corners.
Bytes SharedBodyParts(std::int32_t corners, std::int32_t bodyParts);

// A sequence of `frameCount` frames whose first `channels` channels (bone by bone, six each,
// of 128 bones) share one stream of `runs` runs of 255 frames; run i stores the value i.
Bytes LongSequence(std::int32_t frameCount, std::int32_t runs, std::int32_t channels);

// `textures` texture records that share one 256 x 256 pixel block.
Bytes ManyTextures(std::int32_t textures);

// An archive whose directory lists one character's main file also as its texture and
// sequence-group companions: three entries, one member.
Bytes AliasedMembersPak(const Bytes& main, const std::string& mainPath);

// The benchmark's character at the fixed capacities with as many further body parts sharing
// its sub-model as the frame budget allows (plus `extraBodyParts`), and unread bytes after
// its records so that the check's work budget, which grows with the file, allows the check.
Bytes DearestAcceptedModel(std::int32_t extraBodyParts = 0);

// Unread bytes appended to a file until it is `bytes` long.
void PadTo(Bytes& file, std::size_t bytes);

} // namespace hostile
