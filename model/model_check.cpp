#include "model/model_check.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// No value of a real model comes near this; keeping every float that posing and lighting
// compute with below it keeps their arithmetic finite (a NaN or an infinity would reach the
// float-to-integer conversions of the chrome coordinates).
constexpr double kMaxMagnitude = 1.0e6;

// Group 0's data offset is the only field read of the sequence-group table.
constexpr std::int64_t kSequenceGroupReadEnd = mdl::kSequenceGroupDataOffset + 4;

// A fan or strip vertex: vertex index, normal index, s, t.
constexpr std::int64_t kCommandVertexSize = 8;

// Whether count records of size bytes from offset lie inside the image. 64-bit arithmetic, so
// no product or sum of 32-bit fields can wrap.
bool Inside(const ModelFile& file, std::int64_t offset, std::int64_t count, std::int64_t size) {
    return offset >= 0 && count >= 0 && offset + count * size <= file.length;
}

bool HasHeader(const ModelFile& file) {
    return file.bytes != nullptr && file.length >= mdl::kHeaderFieldsEnd;
}

bool TableInside(const ModelFile& file, std::int32_t countField, std::int32_t offsetField,
                 std::int32_t recordSize) {
    return Inside(file, FieldI32(file, offsetField), FieldI32(file, countField), recordSize);
}

bool Sane(float value) {
    return std::fabs(double(value)) <= kMaxMagnitude; // false for NaN and infinities
}

bool SaneFloats(const std::uint8_t* p, int count) {
    for (int i = 0; i < count; ++i) {
        if (!Sane(ReadF32(p + 4 * i))) {
            return false;
        }
    }
    return true;
}

// A controller reference is -1 (none) or a record of the controller table.
bool ValidReference(std::int32_t reference, std::int32_t count) {
    return reference == -1 || (reference >= 0 && reference < count);
}

bool CheckBones(const ModelFile& main) {
    const std::int32_t bones = FieldI32(main, mdl::kBoneCount);
    const std::int32_t controllers = FieldI32(main, mdl::kControllerCount);
    if (bones < 0 || bones > kMaxBones ||
        !TableInside(main, mdl::kBoneCount, mdl::kBoneOffset, mdl::kBoneSize)) {
        return false;
    }
    for (std::int32_t i = 0; i < bones; ++i) {
        const std::uint8_t* bone = TableRecord(main, mdl::kBoneOffset, mdl::kBoneSize, i);
        // Bones are chained in table order, so a parent must come first.
        const std::int32_t parent = ReadI32(bone + mdl::kBoneParent);
        if (parent != -1 && (parent < 0 || parent >= i)) {
            return false;
        }
        for (int channel = 0; channel < 6; ++channel) {
            if (!ValidReference(ReadI32(bone + mdl::kBoneControllers + 4 * channel), controllers)) {
                return false;
            }
        }
        if (!SaneFloats(bone + mdl::kBoneDefaults, 6) || !SaneFloats(bone + mdl::kBoneScales, 6)) {
            return false;
        }
    }
    return true;
}

bool CheckControllers(const ModelFile& main) {
    const std::int32_t count = FieldI32(main, mdl::kControllerCount);
    if (count < 0 || count > kMaxBoneControllers ||
        !TableInside(main, mdl::kControllerCount, mdl::kControllerOffset, mdl::kControllerSize)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* record =
            TableRecord(main, mdl::kControllerOffset, mdl::kControllerSize, i);
        if (!Sane(ReadF32(record + mdl::kControllerStart)) ||
            !Sane(ReadF32(record + mdl::kControllerEnd))) {
            return false;
        }
    }
    return true;
}

// Walks a channel's value stream over frames 0 .. max(frameCount, 1) - 1 as the decoder does:
// every run header passed on the way and every stored value of those runs must lie inside the
// image. A frame that is the last of its run reads the next run's first value, and that run
// is walked too whenever such a following frame exists.
bool CheckStream(const ModelFile& image, std::int64_t start, std::int32_t frameCount) {
    const std::int64_t frames = frameCount > 1 ? frameCount : 1;
    std::int64_t run = start;
    std::int64_t covered = 0;
    for (;;) {
        if (!Inside(image, run, 1, 2)) {
            return false;
        }
        const std::int64_t stored = image.bytes[run];
        const std::int64_t span = image.bytes[run + 1];
        // A run covering no frames would never be left; one storing no value has no value to
        // repeat.
        if (stored == 0 || span == 0 || !Inside(image, run + 2, stored, 2)) {
            return false;
        }
        covered += span;
        if (covered >= frames) {
            return true;
        }
        run += 2 * (stored + 1);
    }
}

// The number of blends that posing decodes for a blend count.
std::int32_t BlendsRead(std::int32_t blendCount) {
    if (blendCount == 1) {
        return 1;
    }
    return blendCount == 4 ? 4 : 2;
}

bool CheckAnimation(const ModelFile& image, std::int64_t location, std::int32_t blends,
                    std::int32_t bones, std::int32_t frameCount) {
    if (!Inside(image, location, std::int64_t(blends) * bones, mdl::kAnimOffsetsSize)) {
        return false;
    }
    for (std::int64_t record = 0; record < std::int64_t(blends) * bones; ++record) {
        const std::int64_t at = location + record * mdl::kAnimOffsetsSize;
        for (int channel = 0; channel < 6; ++channel) {
            const std::uint16_t offset = ReadU16(image.bytes + at + 2 * channel);
            if (offset != 0 && !CheckStream(image, at + offset, frameCount)) {
                return false;
            }
        }
    }
    return true;
}

bool CheckSequence(const ModelInstance& instance, const std::uint8_t* sequence) {
    const ModelFile& main = instance.header;
    const std::int32_t bones = FieldI32(main, mdl::kBoneCount);
    const std::int32_t groups = FieldI32(main, mdl::kSequenceGroupCount);
    const std::int32_t frameCount = ReadI32(sequence + mdl::kSequenceFrameCount);
    const std::int32_t motionType = ReadI32(sequence + mdl::kSequenceMotionType);
    const std::int32_t motionBone = ReadI32(sequence + mdl::kSequenceMotionBone);
    const std::int32_t blendCount = ReadI32(sequence + mdl::kSequenceBlendCount);
    const std::int32_t group = ReadI32(sequence + mdl::kSequenceGroup);
    if (!Sane(ReadF32(sequence + mdl::kSequenceFps)) || frameCount < 0 || blendCount < 1 ||
        !SaneFloats(sequence + mdl::kSequenceBlendStart, 2) ||
        !SaneFloats(sequence + mdl::kSequenceBlendEnd, 2) || group < 0 || group >= groups) {
        return false;
    }
    const std::int32_t motionAxes =
        mdl::kTypeTranslateX | mdl::kTypeTranslateY | mdl::kTypeTranslateZ;
    if ((motionType & motionAxes) != 0 && (motionBone < 0 || motionBone >= bones)) {
        return false;
    }

    const std::int32_t animOffset = ReadI32(sequence + mdl::kSequenceAnimOffset);
    if (group == 0) {
        const std::int32_t groupData = FieldI32(main, FieldI32(main, mdl::kSequenceGroupOffset) +
                                                          mdl::kSequenceGroupDataOffset);
        return CheckAnimation(main, std::int64_t(groupData) + animOffset, BlendsRead(blendCount),
                              bones, frameCount);
    }
    // A companion that was not found leaves its sequences at their default pose.
    const ModelFile& companion = instance.groupFiles[group];
    return !companion ||
           CheckAnimation(companion, animOffset, BlendsRead(blendCount), bones, frameCount);
}

bool CheckSequences(const ModelInstance& instance) {
    const ModelFile& main = instance.header;
    const std::int32_t count = FieldI32(main, mdl::kSequenceCount);
    const std::int32_t groups = FieldI32(main, mdl::kSequenceGroupCount);
    // Posing always reads a sequence, and reads group 0's data offset for it.
    if (count < 1 ||
        !TableInside(main, mdl::kSequenceCount, mdl::kSequenceOffset, mdl::kSequenceSize) ||
        groups < 1 || groups > kMaxSequenceGroups ||
        !Inside(main, FieldI32(main, mdl::kSequenceGroupOffset), 1, kSequenceGroupReadEnd)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (!CheckSequence(instance,
                           TableRecord(main, mdl::kSequenceOffset, mdl::kSequenceSize, i))) {
            return false;
        }
    }
    return true;
}

// What drawing reads of the texture file; the number of skin references a mesh may use.
struct SkinTables {
    std::int32_t textures;
    std::int32_t references;
    std::int32_t families;
};

bool CheckSkinTables(const ModelFile& file, SkinTables& tables) {
    tables.textures = FieldI32(file, mdl::kTextureCount);
    tables.references = FieldI32(file, mdl::kSkinReferenceCount);
    tables.families = FieldI32(file, mdl::kSkinFamilyCount);
    const std::int32_t skinOffset = FieldI32(file, mdl::kSkinOffset);
    if (tables.textures < 0 || tables.references < 0 || tables.families < 0 ||
        (tables.textures > 0 &&
         !TableInside(file, mdl::kTextureCount, mdl::kTextureOffset, mdl::kTextureSize))) {
        return false;
    }
    // Drawing addresses row 0 even of a table that states no family.
    const std::int64_t rows = tables.families > 1 ? tables.families : 1;
    if (tables.references > 0 && !Inside(file, skinOffset, rows * tables.references, 2)) {
        return false;
    }
    const std::int64_t entries = std::int64_t(tables.references) * tables.families;
    for (std::int64_t i = 0; i < entries; ++i) {
        const std::int16_t texture = ReadI16(file.bytes + skinOffset + 2 * i);
        if (texture < 0 || texture >= tables.textures) {
            return false;
        }
    }
    return true;
}

bool CheckCommands(const ModelFile& main, std::int64_t at, std::int32_t vertices,
                   std::int32_t normals) {
    for (;;) {
        if (!Inside(main, at, 1, 2)) {
            return false;
        }
        const std::int32_t count = ReadI16(main.bytes + at);
        at += 2;
        if (count == 0) {
            return true;
        }
        const std::int32_t corners = count < 0 ? -count : count;
        if (!Inside(main, at, corners, kCommandVertexSize)) {
            return false;
        }
        for (std::int32_t i = 0; i < corners; ++i, at += kCommandVertexSize) {
            const std::int32_t vertex = ReadI16(main.bytes + at);
            const std::int32_t normal = ReadI16(main.bytes + at + 2);
            if (vertex < 0 || vertex >= vertices || normal < 0 || normal >= normals) {
                return false;
            }
        }
    }
}

bool BonesBelow(const ModelFile& main, std::int32_t offset, std::int32_t count,
                std::int32_t bones) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (main.bytes[offset + i] >= bones) {
            return false;
        }
    }
    return true;
}

bool CheckSubModel(const ModelFile& main, const std::uint8_t* subModel, const SkinTables& skins,
                   bool& hasMeshes) {
    const std::int32_t bones = FieldI32(main, mdl::kBoneCount);
    const std::int32_t meshCount = ReadI32(subModel + mdl::kSubModelMeshCount);
    const std::int32_t meshOffset = ReadI32(subModel + mdl::kSubModelMeshOffset);
    const std::int32_t vertices = ReadI32(subModel + mdl::kSubModelVertexCount);
    const std::int32_t vertexBones = ReadI32(subModel + mdl::kSubModelVertexBoneOffset);
    const std::int32_t vertexTable = ReadI32(subModel + mdl::kSubModelVertexOffset);
    const std::int32_t normalBones = ReadI32(subModel + mdl::kSubModelNormalBoneOffset);
    const std::int32_t normalTable = ReadI32(subModel + mdl::kSubModelNormalOffset);
    if (!Inside(main, meshOffset, meshCount, mdl::kMeshSize) || vertices < 0 ||
        vertices > kMaxVertices || !Inside(main, vertexBones, vertices, 1) ||
        !Inside(main, vertexTable, vertices, 12) ||
        !BonesBelow(main, vertexBones, vertices, bones)) {
        return false;
    }

    // The meshes' normals follow one another, so the normal table is as long as their sum;
    // the sub-model's own normal count is not what drawing goes by.
    std::int64_t normals = 0;
    for (std::int32_t m = 0; m < meshCount; ++m) {
        const std::int32_t count =
            ReadI32(main.bytes + meshOffset + mdl::kMeshSize * m + mdl::kMeshNormalCount);
        if (count < 0) {
            return false;
        }
        normals += count;
    }
    if (normals > kMaxNormals || !Inside(main, normalBones, normals, 1) ||
        !Inside(main, normalTable, normals, 12) ||
        !BonesBelow(main, normalBones, std::int32_t(normals), bones) ||
        !SaneFloats(main.bytes + normalTable, 3 * std::int32_t(normals))) {
        return false;
    }

    for (std::int32_t m = 0; m < meshCount; ++m) {
        const std::uint8_t* mesh = main.bytes + meshOffset + mdl::kMeshSize * m;
        const std::int32_t reference = ReadI32(mesh + mdl::kMeshSkinReference);
        if (reference < 0 || reference >= skins.references ||
            !CheckCommands(main, ReadI32(mesh + mdl::kMeshCommandOffset), vertices,
                           std::int32_t(normals))) {
            return false;
        }
    }
    hasMeshes = hasMeshes || meshCount > 0;
    return true;
}

bool CheckBodyParts(const ModelFile& main, const SkinTables& skins) {
    const std::int32_t count = FieldI32(main, mdl::kBodyPartCount);
    if (count < 0 ||
        !TableInside(main, mdl::kBodyPartCount, mdl::kBodyPartOffset, mdl::kBodyPartSize)) {
        return false;
    }
    bool hasMeshes = false;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* part = TableRecord(main, mdl::kBodyPartOffset, mdl::kBodyPartSize, i);
        const std::int32_t subModels = ReadI32(part + mdl::kBodyPartModelCount);
        const std::int32_t base = ReadI32(part + mdl::kBodyPartBase);
        const std::int32_t table = ReadI32(part + mdl::kBodyPartModelOffset);
        // The packed body number divides by the base and takes the rest by the count; every
        // choice of this part must keep it a non-negative 32-bit number.
        if (subModels < 1 || base < 1 ||
            std::int64_t(subModels - 1) * base > std::numeric_limits<std::int32_t>::max() ||
            !Inside(main, table, subModels, mdl::kSubModelSize)) {
            return false;
        }
        for (std::int32_t s = 0; s < subModels; ++s) {
            if (!CheckSubModel(main, main.bytes + table + mdl::kSubModelSize * s, skins,
                               hasMeshes)) {
                return false;
            }
        }
    }
    // Every mesh binds a texture of row 0 of the skin table at least.
    return !hasMeshes || (skins.textures >= 1 && skins.families >= 1);
}

} // namespace

bool CheckTextureImage(const ModelFile& file) {
    if (!HasHeader(file)) {
        return false;
    }
    const std::int32_t count = FieldI32(file, mdl::kTextureCount);
    const std::int32_t offset = FieldI32(file, mdl::kTextureOffset);
    if (offset == 0 || count <= 0) {
        return true; // no skins to upload
    }
    if (!Inside(file, offset, count, mdl::kTextureSize)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* record = file.bytes + offset + mdl::kTextureSize * i;
        const std::int32_t width = ReadI32(record + mdl::kTextureWidth);
        const std::int32_t height = ReadI32(record + mdl::kTextureHeight);
        const std::int32_t pixels = ReadI32(record + mdl::kTexturePixels);
        if (width < 0 || height < 0) {
            return false;
        }
        // The resampler reads at least one row and one column even of an empty side; the
        // palette follows the width x height pixels directly.
        const std::int64_t texels = std::int64_t(width) * height;
        const std::int64_t sampled =
            std::int64_t(width > 1 ? width : 1) * (height > 1 ? height : 1);
        if (!Inside(file, pixels, sampled, 1) ||
            !Inside(file, pixels + texels, mdl::kPaletteSize, 1)) {
            return false;
        }
    }
    return true;
}

bool CheckCharacter(const ModelInstance& instance) {
    const ModelFile& main = instance.header;
    const ModelFile& textures = instance.textureFile;
    if (!HasHeader(main) || !HasHeader(textures)) {
        return false;
    }
    SkinTables skins{};
    return CheckControllers(main) && CheckBones(main) && CheckSequences(instance) &&
           CheckSkinTables(textures, skins) && CheckBodyParts(main, skins);
}
