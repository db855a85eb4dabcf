#pragma once
// The small complete character that the loading and checking tests start from, and images
// held the way the loader holds them: one heap block of exactly the file's length.

#include <cstdlib>
#include <cstring>

#include "model/model_file.h"
#include "tools/modelwriter/model_writer.h"

// Two bones, a mouth controller, one three-frame sequence with animated channels, one body
// part with a strip of three vertices, and one 4 x 2 skin whose texel count keeps the file
// free of trailing padding: its last byte is the last palette byte.
inline modelwriter::ModelDesc SmallModel() {
    using namespace modelwriter;
    ModelDesc desc;
    desc.name = "small";
    BoneDesc root;
    root.name = "root";
    root.controllers[5] = 0;
    BoneDesc jaw;
    jaw.name = "jaw";
    jaw.parent = 0;
    jaw.defaults = {1, 0, 2, 0, 0.5f, 0};
    desc.bones = {root, jaw};
    desc.controllers = {{0, mdl::kTypeRotateZ, -30, 30, mdl::kMouthSlot}};

    SequenceDesc idle;
    idle.label = "idle";
    idle.fps = 10;
    idle.frameCount = 3;
    BlendAnim blend;
    blend.bones.resize(2);
    blend.bones[0][0].runs = {{3, {1, 2}}};
    blend.bones[1][4].runs = {{2, {5}}, {1, {6}}};
    idle.blends = {blend};
    desc.sequences = {idle};

    SubModelDesc sub;
    sub.name = "body";
    sub.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    sub.vertexBones = {0, 1, 1};
    sub.normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    sub.normalBones = {0, 0, 1};
    MeshDesc mesh;
    mesh.runs = {{false, {{0, 0, 0, 0}, {1, 1, 4, 0}, {2, 2, 0, 2}}}};
    mesh.normalCount = 3;
    sub.meshes = {mesh};
    desc.bodyParts = {{"body", 1, {sub}}};

    TextureDesc skin;
    skin.name = "skin";
    skin.width = 4;
    skin.height = 2;
    skin.pixels = {0, 1, 2, 3, 4, 5, 6, 7};
    for (int i = 0; i < 256; ++i) {
        skin.palette[3 * i] = std::uint8_t(i * 10);
        skin.palette[3 * i + 1] = std::uint8_t(i * 20);
        skin.palette[3 * i + 2] = std::uint8_t(i * 30);
    }
    desc.textures = {skin};
    return desc;
}

// An exact-size heap copy, so that any read past the file's end is caught by the sanitizer.
inline ModelFile HeapImage(const modelwriter::Bytes& bytes) {
    if (bytes.empty()) {
        return {};
    }
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return {block, std::int32_t(bytes.size())};
}

inline void PutI32(modelwriter::Bytes& bytes, std::int32_t at, std::int32_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}
inline void PutI16(modelwriter::Bytes& bytes, std::int32_t at, std::int16_t value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}
inline void PutF32(modelwriter::Bytes& bytes, std::int32_t at, float value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}
inline std::int32_t GetI32(const modelwriter::Bytes& bytes, std::int32_t at) {
    std::int32_t value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}
