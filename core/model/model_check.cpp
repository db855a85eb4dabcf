#include "model/model_check.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/skin_upload.h"

namespace {

// No value of a real model comes near this; keeping every float that posing and lighting
// compute with below it keeps their arithmetic finite (a NaN or an infinity would reach the
// float-to-integer conversions of the chrome coordinates).
constexpr double kMaxMagnitude = 1.0e6;

// Group 0's data offset is the only field read of the sequence-group table.
constexpr std::int64_t kSequenceGroupReadEnd = mdl::kSequenceGroupDataOffset + 4;

// A fan or strip vertex: vertex index, normal index, s, t.
constexpr std::int64_t kCommandVertexSize = 8;

// Whether count records of size bytes from offset lie inside the image. An empty table is
// inside wherever its offset points: nothing is read from it. 64-bit arithmetic, so no product
// or sum of 32-bit fields can wrap.
bool Inside(const ModelFile& file, std::int64_t offset, std::int64_t count, std::int64_t size) {
    if (count == 0) {
        return true;
    }
    return offset >= 0 && count > 0 && offset + count * size <= file.length;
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

bool SaneFloats(const std::uint8_t* p, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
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

// The state of one check: its verdict so far and the budgets it is held to. Every loop spends
// its steps before it runs, so a refusal comes before the work it would have taken.
class Check {
public:
    explicit Check(std::int64_t workLimit) { report_.workLimit = workLimit; }

    // Spends steps of the check's own work; false, with the steps not taken, when they would
    // pass the budget.
    bool Spend(std::int64_t steps) {
        if (steps > report_.workLimit - report_.workSteps) {
            Refuse(CheckResult::WorkBudgetExceeded);
            return false;
        }
        report_.workSteps += steps;
        return true;
    }
    // Whether a frame costing this many steps stays within the frame budget.
    bool FrameFits(std::int64_t frameSteps) {
        if (frameSteps > report_.frameSteps) {
            report_.frameSteps = frameSteps;
        }
        if (frameSteps > kMaxFrameSteps) {
            Refuse(CheckResult::FrameBudgetExceeded);
            return false;
        }
        return true;
    }
    bool TexelsFit(std::int64_t texels) {
        report_.texels += texels;
        if (report_.texels > kMaxUploadedTexels) {
            Refuse(CheckResult::TexelBudgetExceeded);
            return false;
        }
        return true;
    }
    // The first refusal says why; a plain false afterwards is damage.
    void Refuse(CheckResult why) {
        if (!refused_) {
            report_.result = why;
            refused_ = true;
        }
    }
    CheckReport Finish(bool passed) {
        if (passed) {
            report_.result = CheckResult::Passed;
        } else {
            Refuse(CheckResult::Damaged);
        }
        return report_;
    }

private:
    CheckReport report_;
    bool refused_ = false;
};

std::int64_t WorkLimit(std::int64_t bytes) {
    return kCheckStepsPerByte * bytes + kCheckBaseSteps;
}

bool CheckBones(const ModelFile& main, Check& check) {
    const std::int32_t bones = FieldI32(main, mdl::kBoneCount);
    const std::int32_t controllers = FieldI32(main, mdl::kControllerCount);
    if (bones < 0 || bones > kMaxBones ||
        !TableInside(main, mdl::kBoneCount, mdl::kBoneOffset, mdl::kBoneSize) ||
        !check.Spend(bones)) {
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

// Whether posing stores an adjustment from the controller's range: only the six translation
// and rotation types are stored, and a negative slot names no setting. The range of any
// other controller is never used in a computation whose result is kept.
bool RangeIsUsed(const std::uint8_t* record) {
    const std::int32_t type = ReadI32(record + mdl::kControllerType) & mdl::kTypeMask;
    const std::int32_t slot = ReadI32(record + mdl::kControllerSlot);
    const bool stored = type == mdl::kTypeTranslateX || type == mdl::kTypeTranslateY ||
                        type == mdl::kTypeTranslateZ || type == mdl::kTypeRotateX ||
                        type == mdl::kTypeRotateY || type == mdl::kTypeRotateZ;
    return stored && slot >= 0;
}

bool CheckControllers(const ModelFile& main, Check& check) {
    const std::int32_t count = FieldI32(main, mdl::kControllerCount);
    if (count < 0 || count > kMaxBoneControllers ||
        !TableInside(main, mdl::kControllerCount, mdl::kControllerOffset, mdl::kControllerSize) ||
        !check.Spend(count)) {
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* record =
            TableRecord(main, mdl::kControllerOffset, mdl::kControllerSize, i);
        if (RangeIsUsed(record) && (!Sane(ReadF32(record + mdl::kControllerStart)) ||
                                    !Sane(ReadF32(record + mdl::kControllerEnd)))) {
            return false;
        }
    }
    return true;
}

// Walks a channel's value stream over frames 0 .. max(frameCount, 1) - 1 as the decoder does:
// every run header passed on the way and every stored value of those runs must lie inside the
// image. A frame that is the last of its run reads the next run's first value, and that run
// is walked too whenever such a following frame exists. Adds the run headers walked, the
// decoder's walk to the last frame, to runs.
bool CheckStream(const ModelFile& image, std::int64_t start, std::int32_t frameCount, Check& check,
                 std::int64_t& runs) {
    const std::int64_t frames = frameCount > 1 ? frameCount : 1;
    std::int64_t run = start;
    std::int64_t covered = 0;
    for (;;) {
        if (!check.Spend(1) || !Inside(image, run, 1, 2)) {
            return false;
        }
        ++runs;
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

// The number of blends that posing decodes for a blend count: blend 0 alone for a count of 1
// or less, all four for 4, blends 0 and 1 otherwise.
std::int32_t BlendsRead(std::int32_t blendCount) {
    if (blendCount <= 1) {
        return 1;
    }
    return blendCount == 4 ? 4 : 2;
}

// Checks the blends' offset records and streams; adds the frame's walk to frameSteps.
bool CheckAnimation(const ModelFile& image, std::int64_t location, std::int32_t blends,
                    std::int32_t bones, std::int32_t frameCount, Check& check,
                    std::int64_t& frameSteps) {
    const std::int64_t records = std::int64_t(blends) * bones;
    if (!Inside(image, location, records, mdl::kAnimOffsetsSize) || !check.Spend(records)) {
        return false;
    }
    for (std::int64_t record = 0; record < records; ++record) {
        const std::int64_t at = location + record * mdl::kAnimOffsetsSize;
        for (int channel = 0; channel < 6; ++channel) {
            const std::uint16_t offset = ReadU16(image.bytes + at + 2 * channel);
            if (offset != 0 && !CheckStream(image, at + offset, frameCount, check, frameSteps)) {
                return false;
            }
            // The walk of one sequence alone may already cost more than a frame may.
            if (!check.FrameFits(frameSteps)) {
                return false;
            }
        }
    }
    return true;
}

// Checks one sequence; its frame's posing cost goes to poseSteps.
bool CheckSequence(const ModelInstance& instance, const std::uint8_t* sequence, Check& check,
                   std::int64_t& poseSteps) {
    const ModelFile& main = instance.header;
    const std::int32_t bones = FieldI32(main, mdl::kBoneCount);
    const std::int32_t groups = FieldI32(main, mdl::kSequenceGroupCount);
    const std::int32_t frameCount = ReadI32(sequence + mdl::kSequenceFrameCount);
    const std::int32_t motionType = ReadI32(sequence + mdl::kSequenceMotionType);
    const std::int32_t motionBone = ReadI32(sequence + mdl::kSequenceMotionBone);
    const std::int32_t blends = BlendsRead(ReadI32(sequence + mdl::kSequenceBlendCount));
    const std::int32_t group = ReadI32(sequence + mdl::kSequenceGroup);
    // A frame count of 0 or below plays frame 0 only.
    if (!Sane(ReadF32(sequence + mdl::kSequenceFps)) || frameCount > kMaxFrameCount || group < 0 ||
        group >= groups) {
        return false;
    }
    // An axis's range is read only when the axis blends.
    for (int axis = 0; axis < 2; ++axis) {
        if (ReadI32(sequence + mdl::kSequenceBlendType + 4 * axis) != 0 &&
            (!Sane(ReadF32(sequence + mdl::kSequenceBlendStart + 4 * axis)) ||
             !Sane(ReadF32(sequence + mdl::kSequenceBlendEnd + 4 * axis)))) {
            return false;
        }
    }
    const std::int32_t motionAxes =
        mdl::kTypeTranslateX | mdl::kTypeTranslateY | mdl::kTypeTranslateZ;
    if ((motionType & motionAxes) != 0 && (motionBone < 0 || motionBone >= bones)) {
        return false;
    }

    // Every bone of every blend read is decoded, animated or not.
    poseSteps = std::int64_t(blends) * bones;
    const std::int32_t animOffset = ReadI32(sequence + mdl::kSequenceAnimOffset);
    if (group == 0) {
        const std::int32_t groupData = FieldI32(main, FieldI32(main, mdl::kSequenceGroupOffset) +
                                                          mdl::kSequenceGroupDataOffset);
        return CheckAnimation(main, std::int64_t(groupData) + animOffset, blends, bones, frameCount,
                              check, poseSteps);
    }
    // A companion that was not found leaves its sequences at their default pose.
    const ModelFile& companion = instance.groupFiles[group];
    return !companion ||
           CheckAnimation(companion, animOffset, blends, bones, frameCount, check, poseSteps);
}

// Checks every sequence; the dearest one's posing cost goes to poseSteps.
bool CheckSequences(const ModelInstance& instance, Check& check, std::int64_t& poseSteps) {
    const ModelFile& main = instance.header;
    const std::int32_t count = FieldI32(main, mdl::kSequenceCount);
    const std::int32_t groups = FieldI32(main, mdl::kSequenceGroupCount);
    // Posing always reads a sequence, and reads group 0's data offset for it.
    if (count < 1 ||
        !TableInside(main, mdl::kSequenceCount, mdl::kSequenceOffset, mdl::kSequenceSize) ||
        groups < 1 || groups > kMaxSequenceGroups ||
        !Inside(main, FieldI32(main, mdl::kSequenceGroupOffset), 1, kSequenceGroupReadEnd) ||
        !check.Spend(count)) {
        return false;
    }
    poseSteps = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int64_t steps = 0;
        if (!CheckSequence(instance, TableRecord(main, mdl::kSequenceOffset, mdl::kSequenceSize, i),
                           check, steps) ||
            !check.FrameFits(steps)) {
            return false;
        }
        poseSteps = steps > poseSteps ? steps : poseSteps;
    }
    return true;
}

// What drawing reads of the texture file. Drawing reads row `skin` of the skin table when the
// skin is a family, row 0 otherwise (also when the table states no family), and of a row only
// the entries that meshes refer to; each such column is checked once, in every row.
class SkinTables {
public:
    bool Read(const ModelFile& file) {
        file_ = &file;
        textures_ = FieldI32(file, mdl::kTextureCount);
        references_ = FieldI32(file, mdl::kSkinReferenceCount);
        const std::int32_t families = FieldI32(file, mdl::kSkinFamilyCount);
        rows_ = families > 1 ? families : 1;
        offset_ = FieldI32(file, mdl::kSkinOffset);
        // Drawing finds the texture records through the table only when a mesh is drawn, and
        // then of a table holding at least one record.
        return textures_ <= 0 ||
               TableInside(file, mdl::kTextureCount, mdl::kTextureOffset, mdl::kTextureSize);
    }

    // Every row's entry at the mesh's skin reference names a texture record whose sides can
    // scale texture coordinates.
    bool CheckReference(std::int32_t reference, Check& check) {
        if (reference < 0 || reference >= references_) {
            return false;
        }
        if (checked_.empty()) {
            // Row starts are formed for every family, so each must lie inside the file.
            if (!check.Spend(rows_) ||
                !Inside(*file_, offset_, rows_ * std::int64_t(references_), 2)) {
                return false;
            }
            checked_.assign(std::size_t(references_), false);
        }
        if (checked_[std::size_t(reference)]) {
            return true;
        }
        checked_[std::size_t(reference)] = true;
        if (!check.Spend(rows_)) {
            return false;
        }
        for (std::int64_t row = 0; row < rows_; ++row) {
            const std::int16_t texture =
                ReadI16(file_->bytes + offset_ + 2 * (row * references_ + reference));
            if (texture < 0 || texture >= textures_) {
                return false;
            }
            const std::uint8_t* record =
                TableRecord(*file_, mdl::kTextureOffset, mdl::kTextureSize, texture);
            if (ReadI32(record + mdl::kTextureWidth) < 1 ||
                ReadI32(record + mdl::kTextureHeight) < 1) {
                return false;
            }
        }
        return true;
    }

private:
    const ModelFile* file_ = nullptr;
    std::int32_t textures_ = 0;
    std::int32_t references_ = 0;
    std::int64_t rows_ = 1;
    std::int32_t offset_ = 0;
    std::vector<bool> checked_;
};

// Checks a command stream; the cells and corners that drawing visits go to drawSteps.
bool CheckCommands(const ModelFile& main, std::int64_t at, std::int32_t vertices,
                   std::int32_t normals, Check& check, std::int64_t& drawSteps) {
    for (;;) {
        if (!check.Spend(1) || !Inside(main, at, 1, 2)) {
            return false;
        }
        ++drawSteps;
        const std::int32_t count = ReadI16(main.bytes + at);
        at += 2;
        if (count == 0) {
            return true;
        }
        const std::int32_t corners = count < 0 ? -count : count;
        if (!Inside(main, at, corners, kCommandVertexSize) || !check.Spend(corners)) {
            return false;
        }
        drawSteps += corners;
        for (std::int32_t i = 0; i < corners; ++i, at += kCommandVertexSize) {
            const std::int32_t vertex = ReadI16(main.bytes + at);
            const std::int32_t normal = ReadI16(main.bytes + at + 2);
            if (vertex < 0 || vertex >= vertices || normal < 0 || normal >= normals) {
                return false;
            }
        }
    }
}

bool BonesBelow(const ModelFile& main, std::int32_t offset, std::int64_t count,
                std::int32_t bones) {
    for (std::int64_t i = 0; i < count; ++i) {
        if (main.bytes[offset + i] >= bones) {
            return false;
        }
    }
    return true;
}

// Checks one sub-model; what drawing it costs goes to drawSteps.
bool CheckSubModel(const ModelFile& main, const std::uint8_t* subModel, SkinTables& skins,
                   Check& check, std::int64_t& drawSteps) {
    const std::int32_t bones = FieldI32(main, mdl::kBoneCount);
    const std::int32_t meshCount = ReadI32(subModel + mdl::kSubModelMeshCount);
    const std::int32_t meshOffset = ReadI32(subModel + mdl::kSubModelMeshOffset);
    const std::int32_t vertices = ReadI32(subModel + mdl::kSubModelVertexCount);
    const std::int32_t vertexBones = ReadI32(subModel + mdl::kSubModelVertexBoneOffset);
    const std::int32_t vertexTable = ReadI32(subModel + mdl::kSubModelVertexOffset);
    const std::int32_t normalBones = ReadI32(subModel + mdl::kSubModelNormalBoneOffset);
    const std::int32_t normalTable = ReadI32(subModel + mdl::kSubModelNormalOffset);
    if (meshCount < 0 || !Inside(main, meshOffset, meshCount, mdl::kMeshSize) || vertices < 0 ||
        vertices > kMaxVertices || !Inside(main, vertexBones, vertices, 1) ||
        !Inside(main, vertexTable, vertices, 12) ||
        !check.Spend(std::int64_t(meshCount) + vertices) ||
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
        !Inside(main, normalTable, normals, 12) || !check.Spend(normals) ||
        !BonesBelow(main, normalBones, normals, bones) ||
        (normals > 0 && !SaneFloats(main.bytes + normalTable, 3 * normals))) {
        return false;
    }
    drawSteps += std::int64_t(meshCount) + vertices + normals;

    for (std::int32_t m = 0; m < meshCount; ++m) {
        const std::uint8_t* mesh = main.bytes + meshOffset + mdl::kMeshSize * m;
        if (!skins.CheckReference(ReadI32(mesh + mdl::kMeshSkinReference), check) ||
            !CheckCommands(main, ReadI32(mesh + mdl::kMeshCommandOffset), vertices,
                           std::int32_t(normals), check, drawSteps)) {
            return false;
        }
    }
    return true;
}

// Checks the body parts; a frame draws one sub-model of each, so the frame's cost is the
// posing cost plus, for every body part, that of its dearest sub-model.
bool CheckBodyParts(const ModelFile& main, SkinTables& skins, std::int64_t poseSteps,
                    Check& check) {
    const std::int32_t count = FieldI32(main, mdl::kBodyPartCount);
    if (count < 0 ||
        !TableInside(main, mdl::kBodyPartCount, mdl::kBodyPartOffset, mdl::kBodyPartSize) ||
        !check.Spend(count)) {
        return false;
    }
    std::int64_t frameSteps = poseSteps;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* part = TableRecord(main, mdl::kBodyPartOffset, mdl::kBodyPartSize, i);
        const std::int32_t subModels = ReadI32(part + mdl::kBodyPartModelCount);
        const std::int32_t base = ReadI32(part + mdl::kBodyPartBase);
        const std::int32_t table = ReadI32(part + mdl::kBodyPartModelOffset);
        // The packed body number divides by the base and takes the rest by the count; every
        // choice of this part must keep it a non-negative 32-bit number.
        if (subModels < 1 || base < 1 ||
            std::int64_t(subModels - 1) * base > std::numeric_limits<std::int32_t>::max() ||
            !Inside(main, table, subModels, mdl::kSubModelSize) || !check.Spend(subModels)) {
            return false;
        }
        std::int64_t dearest = 0;
        for (std::int32_t s = 0; s < subModels; ++s) {
            std::int64_t drawSteps = 0;
            if (!CheckSubModel(main, main.bytes + table + mdl::kSubModelSize * s, skins, check,
                               drawSteps) ||
                !check.FrameFits(frameSteps + drawSteps)) {
                return false;
            }
            dearest = drawSteps > dearest ? drawSteps : dearest;
        }
        frameSteps += dearest;
    }
    return check.FrameFits(frameSteps);
}

std::int64_t ImageBytes(const ModelInstance& instance) {
    std::int64_t bytes = instance.header.length;
    if (instance.textureFile.bytes != instance.header.bytes) {
        bytes += instance.textureFile.length;
    }
    for (const ModelFile& group : instance.groupFiles) {
        bytes += group.length;
    }
    return bytes;
}

} // namespace

CheckReport InspectTextureImage(const ModelFile& file) {
    Check check(WorkLimit(file.length));
    if (!HasHeader(file)) {
        return check.Finish(false);
    }
    const std::int32_t count = FieldI32(file, mdl::kTextureCount);
    const std::int32_t offset = FieldI32(file, mdl::kTextureOffset);
    if (offset == 0 || count <= 0) {
        return check.Finish(true); // no skins to upload
    }
    if (!Inside(file, offset, count, mdl::kTextureSize) || !check.Spend(count)) {
        return check.Finish(false);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* record = file.bytes + offset + mdl::kTextureSize * i;
        const std::int32_t width = ReadI32(record + mdl::kTextureWidth);
        const std::int32_t height = ReadI32(record + mdl::kTextureHeight);
        const std::int32_t pixels = ReadI32(record + mdl::kTexturePixels);
        if (width < 0 || height < 0 ||
            !check.TexelsFit(std::int64_t(TextureSide(width)) * TextureSide(height))) {
            return check.Finish(false);
        }
        // The resampler reads at least one row and one column even of an empty side; the
        // palette follows the width x height pixels directly.
        const std::int64_t texels = std::int64_t(width) * height;
        const std::int64_t sampled =
            std::int64_t(width > 1 ? width : 1) * (height > 1 ? height : 1);
        if (!Inside(file, pixels, sampled, 1) ||
            !Inside(file, pixels + texels, mdl::kPaletteSize, 1)) {
            return check.Finish(false);
        }
    }
    return check.Finish(true);
}

bool CheckTextureImage(const ModelFile& file) {
    return InspectTextureImage(file).result == CheckResult::Passed;
}

CheckReport InspectCharacter(const ModelInstance& instance) {
    const ModelFile& main = instance.header;
    const ModelFile& textures = instance.textureFile;
    Check check(WorkLimit(ImageBytes(instance)));
    if (!HasHeader(main) || !HasHeader(textures)) {
        return check.Finish(false);
    }
    SkinTables skins;
    std::int64_t poseSteps = 0;
    const bool passed = CheckControllers(main, check) && CheckBones(main, check) &&
                        CheckSequences(instance, check, poseSteps) && skins.Read(textures) &&
                        CheckBodyParts(main, skins, poseSteps, check);
    return check.Finish(passed);
}

bool CheckCharacter(const ModelInstance& instance) {
    return InspectCharacter(instance).result == CheckResult::Passed;
}
