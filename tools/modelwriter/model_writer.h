#pragma once
// Writes model files (main file, "T.mdl" texture companion, "%02d.mdl" sequence-group
// companions) from a plain description. Used by the tests, which build the smallest model
// that shows a behaviour, and by the demo content generator.
//
// The writer lays records out in the game's format; it does not check the description, so a
// test can write odd or damaged files on purpose (and patch bytes afterwards).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace modelwriter {

using Bytes = std::vector<std::uint8_t>;

struct Float3 {
    float x = 0, y = 0, z = 0;
};

struct BoneDesc {
    std::string name;
    std::int32_t parent = -1;
    std::array<std::int32_t, 6> controllers{-1, -1, -1, -1, -1, -1}; // X Y Z pos, X Y Z rot
    std::array<float, 6> defaults{};                                 // model units, radians
    std::array<float, 6> scales{1, 1, 1, 1, 1, 1};
};

struct ControllerDesc {
    std::int32_t bone = 0;
    std::int32_t type = 0; // type bits, loop flag 0x8000 included
    float start = 0;
    float end = 0;
    std::int32_t slot = 0; // 0..3 controller settings, 4 the mouth
};

// One run of an animation value stream: `frames` (N) frames covered, `values` (S, at least 1,
// at most N) stored values.
struct AnimRun {
    std::uint8_t frames = 1;
    std::vector<std::int16_t> values;
};

// A channel's stream; no runs means the channel is not animated (offset 0).
struct ChannelAnim {
    std::vector<AnimRun> runs;
};

// One blend: six channels per bone, in bone order. Missing bones are not animated.
struct BlendAnim {
    std::vector<std::array<ChannelAnim, 6>> bones;
};

struct SequenceDesc {
    std::string label;
    float fps = 30;
    std::int32_t frameCount = 1;
    std::int32_t motionType = 0;
    std::int32_t motionBone = 0;
    std::array<std::int32_t, 2> blendType{0, 0};
    std::array<float, 2> blendStart{0, 0};
    std::array<float, 2> blendEnd{0, 0};
    std::int32_t group = 0;        // 0: data in the main file; g: in companion g
    std::vector<BlendAnim> blends; // its size is the blend count written (1, 2 or 4)
};

struct TextureDesc {
    std::string name;
    std::int32_t flags = 0; // 0x1 flat shading, 0x2 chrome
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;        // width x height palette indices
    std::array<std::uint8_t, 768> palette{}; // 256 RGB entries
};

// One strip (fan = false) or fan of a triangle command stream; each vertex is
// {vertex index, normal index, s, t}.
struct TriangleRun {
    bool fan = false;
    std::vector<std::array<std::int16_t, 4>> vertices;
};

struct MeshDesc {
    std::vector<TriangleRun> runs; // written with a terminating 0 count cell
    std::int32_t skinReference = 0;
    std::int32_t normalCount = 0;
};

struct SubModelDesc {
    std::string name;
    std::vector<Float3> vertices;
    std::vector<std::uint8_t> vertexBones;
    std::vector<Float3> normals;
    std::vector<std::uint8_t> normalBones;
    std::vector<MeshDesc> meshes;
};

struct BodyPartDesc {
    std::string name;
    std::int32_t base = 1;
    std::vector<SubModelDesc> subModels;
};

struct ModelDesc {
    std::string name;
    std::vector<BoneDesc> bones;
    std::vector<ControllerDesc> controllers;
    std::vector<SequenceDesc> sequences;
    std::int32_t sequenceGroupCount = 1; // groups 1.. are written as companions
    std::vector<BodyPartDesc> bodyParts;
    std::vector<TextureDesc> textures;
    // Skin table: rows (families) of skin references, each an index into textures. Empty:
    // one row 0, 1, 2, ... over the textures.
    std::vector<std::vector<std::int16_t>> skinFamilies;
    // Textures and skin table go into a "T.mdl" companion; the main file's texture count is 0.
    bool texturesInCompanion = false;
};

struct ModelFiles {
    Bytes main;
    Bytes textures;            // the "T.mdl" companion; empty unless texturesInCompanion
    std::vector<Bytes> groups; // groups[g] for g = 1 .. sequenceGroupCount - 1; groups[0] empty
};

ModelFiles WriteModel(const ModelDesc& desc);

// Byte offsets of records inside written files, for tests that damage them on purpose.
struct ModelLayout {
    std::int32_t bones = 0, controllers = 0, sequences = 0, sequenceGroups = 0;
    std::int32_t bodyParts = 0, textures = 0, skins = 0;
    std::vector<std::int32_t> subModels; // every SubModelRecord, body part by body part
    std::vector<std::int32_t> meshes;    // every MeshRecord, in the same order
};
ModelLayout LayoutOf(const Bytes& main);

} // namespace modelwriter
