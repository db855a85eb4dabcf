#pragma once
// The one check of a character's images at load: every table, offset, count and index that
// posing, lighting and drawing will read must lie inside its image and inside the fixed
// capacities. After it has passed, the images are read in place without further checks.
//
// The check also bounds what a character may cost, whatever its records share (offsets are
// relative, so any number of records may point at the same bytes): the check's own work, the
// work of the most expensive frame, and the texels that loading resamples and uploads. One
// budget per concern; a character beyond any of them is not usable.

#include <cstdint>

#include "model/model_file.h"
#include "model/model_instance.h"

// The check's own work, in steps (a record, a run header, a strip or fan corner, a vertex, a
// normal or a skin entry visited), is at most this many steps per byte of the character's
// images, plus kCheckBaseSteps. Without shared bytes every step visits at least two bytes of
// its own, so a file whose records do not share needs at most half a step per byte: the
// limit leaves eight times that, and only files whose records share heavily reach it.
inline constexpr std::int64_t kCheckStepsPerByte = 4;
inline constexpr std::int64_t kCheckBaseSteps = 1 << 16;

// The most expensive frame, in steps: every bone of every blend decoded, every run header
// walked to reach the frame in every animated channel, and every vertex, normal, strip, fan
// and corner that drawing visits across the body parts. A character at all the fixed
// capacities (128 bones, 4 blends with every rotation animated, 2048 vertices and normals,
// some 4000 triangles) needs about 12000 steps, the demo characters about 6000; sequences of
// hundreds of frames in runs of up to 255 frames add a few run headers per channel, some
// 10000 steps over 128 bones x 4 blends x 6 channels. The budget is some forty times what
// such a character needs.
inline constexpr std::int64_t kMaxFrameSteps = 1 << 20;

// Texels of the resampled images (power-of-two sides of at most 256) that loading makes and
// uploads from one file. The game's characters use at most a few dozen skins of at most
// 256 x 256; this is 64 of the largest, 16 MiB of RGBA before the mipmaps.
inline constexpr std::int64_t kMaxUploadedTexels = 64 * 256 * 256;

// With at most this many frames every whole frame of a sequence is an exact float, so the
// frame that posing reads is never rounded past the sequence's end.
inline constexpr std::int32_t kMaxFrameCount = 1 << 24;

enum class CheckResult {
    Passed,
    Damaged,             // something read lies outside its image or its table
    WorkBudgetExceeded,  // checking would take more than kCheckStepsPerByte steps per byte
    FrameBudgetExceeded, // a frame would take more than kMaxFrameSteps
    TexelBudgetExceeded, // the skins would resample to more than kMaxUploadedTexels
};

struct CheckReport {
    CheckResult result = CheckResult::Damaged;
    std::int64_t workSteps = 0;  // steps the check took, up to where it stopped
    std::int64_t workLimit = 0;  // the limit those steps were held to
    std::int64_t frameSteps = 0; // the most expensive frame, as far as it was computed
    std::int64_t texels = 0;     // texels the skins resample to, as far as they were counted
};

// The texture table, pixel blocks and palettes of an image that holds skins lie inside it,
// and its skins resample to at most kMaxUploadedTexels.
CheckReport InspectTextureImage(const ModelFile& file);
bool CheckTextureImage(const ModelFile& file);
// Everything of the loaded character: main file, texture file and group files.
CheckReport InspectCharacter(const ModelInstance& instance);
bool CheckCharacter(const ModelInstance& instance);
