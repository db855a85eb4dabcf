#pragma once
// A model file image held whole in memory, and in-place access to the records inside it.
// Every record is reached through byte offsets stored in the image. Fields are read with
// little-endian memcpy accessors; the image is checked once when it is loaded (model_check.h),
// so the accessors here do no bounds checks of their own.

#include <bit>
#include <cstdint>
#include <cstring>

#include "model/math3d.h"

static_assert(std::endian::native == std::endian::little, "model images are little-endian");

// One file image: a heap block of exactly the archive member's length, or no image.
struct ModelFile {
    std::uint8_t* bytes = nullptr;
    std::int32_t length = 0;
    explicit operator bool() const { return bytes != nullptr; }
};

inline std::int32_t ReadI32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::int16_t ReadI16(const std::uint8_t* p) {
    std::int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint16_t ReadU16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline float ReadF32(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline Vec3 ReadVec3(const std::uint8_t* p) {
    Vec3 v;
    std::memcpy(v.v, p, sizeof v.v);
    return v;
}
inline void WriteI32(std::uint8_t* p, std::int32_t v) {
    std::memcpy(p, &v, sizeof v);
}

// Byte offsets of the fields the system reads, record by record.
namespace mdl {

inline constexpr std::int32_t kHeaderSize = 244;      // the whole header as files store it
inline constexpr std::int32_t kHeaderFieldsEnd = 212; // end of the last header field read

// ModelHeader
inline constexpr std::int32_t kBoneCount = 140;
inline constexpr std::int32_t kBoneOffset = 144;
inline constexpr std::int32_t kControllerCount = 148;
inline constexpr std::int32_t kControllerOffset = 152;
inline constexpr std::int32_t kSequenceCount = 164;
inline constexpr std::int32_t kSequenceOffset = 168;
inline constexpr std::int32_t kSequenceGroupCount = 172;
inline constexpr std::int32_t kSequenceGroupOffset = 176;
inline constexpr std::int32_t kTextureCount = 180;
inline constexpr std::int32_t kTextureOffset = 184;
inline constexpr std::int32_t kSkinReferenceCount = 192;
inline constexpr std::int32_t kSkinFamilyCount = 196;
inline constexpr std::int32_t kSkinOffset = 200;
inline constexpr std::int32_t kBodyPartCount = 204;
inline constexpr std::int32_t kBodyPartOffset = 208;

// BoneRecord, 112 bytes
inline constexpr std::int32_t kBoneSize = 112;
inline constexpr std::int32_t kBoneParent = 32;
inline constexpr std::int32_t kBoneControllers = 40; // 6 x int32
inline constexpr std::int32_t kBoneDefaults = 64;    // 6 x float
inline constexpr std::int32_t kBoneScales = 88;      // 6 x float

// BoneControllerRecord, 24 bytes
inline constexpr std::int32_t kControllerSize = 24;
inline constexpr std::int32_t kControllerType = 4;
inline constexpr std::int32_t kControllerStart = 8;
inline constexpr std::int32_t kControllerEnd = 12;
inline constexpr std::int32_t kControllerSlot = 20;

// Type bits of a bone controller and of a sequence's blend axis.
inline constexpr std::int32_t kTypeTranslateX = 0x0001;
inline constexpr std::int32_t kTypeTranslateY = 0x0002;
inline constexpr std::int32_t kTypeTranslateZ = 0x0004;
inline constexpr std::int32_t kTypeRotateX = 0x0008;
inline constexpr std::int32_t kTypeRotateY = 0x0010;
inline constexpr std::int32_t kTypeRotateZ = 0x0020;
inline constexpr std::int32_t kTypeRotationMask = 0x0038;
inline constexpr std::int32_t kTypeMask = 0x7FFF;
inline constexpr std::int32_t kTypeLoop = 0x8000;

inline constexpr std::int32_t kMouthSlot = 4;

// SequenceRecord, 176 bytes
inline constexpr std::int32_t kSequenceSize = 176;
inline constexpr std::int32_t kSequenceFps = 32;
inline constexpr std::int32_t kSequenceFrameCount = 56;
inline constexpr std::int32_t kSequenceMotionType = 68;
inline constexpr std::int32_t kSequenceMotionBone = 72;
inline constexpr std::int32_t kSequenceBlendCount = 120;
inline constexpr std::int32_t kSequenceAnimOffset = 124;
inline constexpr std::int32_t kSequenceBlendType = 128;  // 2 x int32
inline constexpr std::int32_t kSequenceBlendStart = 136; // 2 x float
inline constexpr std::int32_t kSequenceBlendEnd = 144;   // 2 x float
inline constexpr std::int32_t kSequenceGroup = 156;

// SequenceGroupRecord: only group 0's data offset is read.
inline constexpr std::int32_t kSequenceGroupDataOffset = 100;

// BoneAnimOffsets: 6 x uint16 per bone per blend.
inline constexpr std::int32_t kAnimOffsetsSize = 12;

// BodyPartRecord, 76 bytes
inline constexpr std::int32_t kBodyPartSize = 76;
inline constexpr std::int32_t kBodyPartModelCount = 64;
inline constexpr std::int32_t kBodyPartBase = 68;
inline constexpr std::int32_t kBodyPartModelOffset = 72;

// SubModelRecord, 112 bytes
inline constexpr std::int32_t kSubModelSize = 112;
inline constexpr std::int32_t kSubModelMeshCount = 72;
inline constexpr std::int32_t kSubModelMeshOffset = 76;
inline constexpr std::int32_t kSubModelVertexCount = 80;
inline constexpr std::int32_t kSubModelVertexBoneOffset = 84;
inline constexpr std::int32_t kSubModelVertexOffset = 88;
inline constexpr std::int32_t kSubModelNormalBoneOffset = 96;
inline constexpr std::int32_t kSubModelNormalOffset = 100;

// MeshRecord, 20 bytes
inline constexpr std::int32_t kMeshSize = 20;
inline constexpr std::int32_t kMeshCommandOffset = 4;
inline constexpr std::int32_t kMeshSkinReference = 8;
inline constexpr std::int32_t kMeshNormalCount = 12;

// TextureRecord, 80 bytes
inline constexpr std::int32_t kTextureSize = 80;
inline constexpr std::int32_t kTextureFlags = 64;
inline constexpr std::int32_t kTextureWidth = 68;
inline constexpr std::int32_t kTextureHeight = 72;
inline constexpr std::int32_t kTexturePixels = 76; // pixel offset; the GL name once uploaded

inline constexpr std::int32_t kTextureFlatShade = 0x1;
inline constexpr std::int32_t kTextureChrome = 0x2;

inline constexpr std::int32_t kPaletteSize = 256 * 3;

} // namespace mdl

// Field of the image at a byte offset.
inline std::int32_t FieldI32(const ModelFile& file, std::int32_t offset) {
    return ReadI32(file.bytes + offset);
}
inline float FieldF32(const ModelFile& file, std::int32_t offset) {
    return ReadF32(file.bytes + offset);
}
// Address of the record `index` of a table whose offset stands at header field tableField.
inline const std::uint8_t* TableRecord(const ModelFile& file, std::int32_t tableField,
                                       std::int32_t recordSize, std::int32_t index) {
    return file.bytes + FieldI32(file, tableField) + recordSize * index;
}
