/*
 * Checks which model files CheckCharacter and CheckTextureImage accept, by building a small valid
 * model in memory, patching or shortening its bytes and comparing the answer with the expected
 * one. Places measures the record offsets once on the undamaged bytes, and the patch tables write
 * through those offsets into a fresh copy for each case, so no case inherits another's damage.
 * Character moves the bytes into heap blocks that it owns for the length of one check. Odd but
 * acceptable files are also posed and drawn, which holds the check against the reads that
 * rendering really makes.
 */
#include "model/model_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "model/mesh_drawing.h"
#include "tests/core/model/small_models.h"
#include "tests/support/gl_recorder.h"

namespace {

using modelwriter::Bytes;
using modelwriter::ModelDesc;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A character whose files are exact-size heap blocks, as the loader leaves them.
struct Character {
    explicit Character(const Bytes& main, const Bytes& textures = {},
                       const std::map<int, Bytes>& groups = {}) {
        // Without separate textures, textureFile shares the header's block instead of getting a
        // copy, which is how a model with its textures in the main file is represented. Only group
        // slots named in the map are filled.
        instance.header = HeapImage(main);
        instance.textureFile = textures.empty() ? instance.header : HeapImage(textures);
        for (const auto& [g, bytes] : groups) {
            instance.groupFiles[g] = HeapImage(bytes);
        }
    }
    ~Character() {
        // The two fields may share one block, so the texture block is freed only when it differs
        // from the header's. Freeing both without this test would release the same memory twice in
        // the single-file layout.
        if (instance.textureFile.bytes != instance.header.bytes) {
            std::free(instance.textureFile.bytes);
        }
        std::free(instance.header.bytes);
        // Slots that received no group hold a null pointer, which free ignores.
        for (const ModelFile& group : instance.groupFiles) {
            std::free(group.bytes);
        }
    }
    // A copy would hold the same raw pointers, and both destructors would free them.
    Character(const Character&) = delete;
    Character& operator=(const Character&) = delete;
    bool Check() const { return CheckCharacter(instance); }
    // The empty braces matter: they clear the fields that the constructor leaves alone, so the
    // destructor never frees a stray pointer.
    ModelInstance instance{};
};

// Where the records of the small model lie, for damaging them.
struct Places {
    // Takes the valid file, because the offsets are read out of the very fields that the cases
    // later overwrite. They stay right for each patched copy since the patches write in place and
    // move no record.
    explicit Places(const Bytes& main) : layout(modelwriter::LayoutOf(main)) {
        bone1 = layout.bones + mdl::kBoneSize;
        // A sequence's animation offset counts from the data offset of its group, not from the
        // start of the file, so the absolute position is the sum of the two. This reads the first
        // group and the first sequence.
        const std::int32_t groupData =
            GetI32(main, layout.sequenceGroups + mdl::kSequenceGroupDataOffset);
        animation = groupData + GetI32(main, layout.sequences + mdl::kSequenceAnimOffset);
        std::uint16_t offset;
        // The animation begins with a table of 16-bit offsets that count from the table itself.
        // The bytes are copied out because a byte buffer promises no alignment for a 16-bit read.
        std::memcpy(&offset, main.data() + animation, 2); // bone 0, position X
        rootStream = animation + offset;
        subModel = layout.subModels[0];
        mesh = layout.meshes[0];
        commands = GetI32(main, mesh + mdl::kMeshCommandOffset);
        vertexBones = GetI32(main, subModel + mdl::kSubModelVertexBoneOffset);
        normalBones = GetI32(main, subModel + mdl::kSubModelNormalBoneOffset);
        normals = GetI32(main, subModel + mdl::kSubModelNormalOffset);
    }
    modelwriter::ModelLayout layout;
    std::int32_t bone1, animation, rootStream, subModel, mesh, commands;
    std::int32_t vertexBones, normalBones, normals;
};

// One table entry: apply edits a copy of the valid file in place, and label names the case when an
// expectation fails.
struct Damage {
    const char* label;
    std::function<void(Bytes&, const Places&)> apply;
};

// The baseline for the other tests: a refusal of a damaged copy means something only because the
// undamaged model is accepted.
TEST(ModelCheck, TheSmallModelPassesInBothLayouts) {
    const auto together = modelwriter::WriteModel(SmallModel());
    EXPECT_TRUE(Character(together.main).Check());
    ModelDesc split = SmallModel();
    split.texturesInCompanion = true;
    const auto apart = modelwriter::WriteModel(split);
    EXPECT_TRUE(Character(apart.main, apart.textures).Check());
}

TEST(ModelCheck, DamagedMainFilesAreRefused) {
    using P = const Places&;
    // Table offsets such as the file size minus 100 keep the start of a table inside the file
    // while its end sticks out, so testing the start alone would not catch them.
    const Damage damages[] = {
        {"negative bone count", [](Bytes& b, P) { PutI32(b, mdl::kBoneCount, -1); }},
        {"bone table past the end",
         [](Bytes& b, P) { PutI32(b, mdl::kBoneOffset, std::int32_t(b.size()) - 100); }},
        {"bone parent not before the bone",
         [](Bytes& b, P p) { PutI32(b, p.bone1 + mdl::kBoneParent, 1); }},
        {"bone parent below -1",
         [](Bytes& b, P p) { PutI32(b, p.layout.bones + mdl::kBoneParent, -2); }},
        {"channel controller past the table",
         [](Bytes& b, P p) { PutI32(b, p.layout.bones + mdl::kBoneControllers + 20, 1); }},
        {"channel controller below -1",
         [](Bytes& b, P p) { PutI32(b, p.layout.bones + mdl::kBoneControllers, -2); }},
        {"bone default not a number",
         [](Bytes& b, P p) { PutF32(b, p.bone1 + mdl::kBoneDefaults, kNaN); }},
        {"bone scale infinite",
         [](Bytes& b, P p) { PutF32(b, p.bone1 + mdl::kBoneScales + 20, kInfinity); }},
        {"controller table at a negative offset",
         [](Bytes& b, P) { PutI32(b, mdl::kControllerOffset, -24); }},
        {"controller range not a number",
         [](Bytes& b, P p) { PutF32(b, p.layout.controllers + mdl::kControllerEnd, kNaN); }},
        {"no sequence", [](Bytes& b, P) { PutI32(b, mdl::kSequenceCount, 0); }},
        {"sequence table past the end",
         [](Bytes& b, P) { PutI32(b, mdl::kSequenceOffset, std::int32_t(b.size()) - 100); }},
        {"frame rate not a number",
         [](Bytes& b, P p) { PutF32(b, p.layout.sequences + mdl::kSequenceFps, kNaN); }},
        {"frame rate infinite",
         [](Bytes& b, P p) { PutF32(b, p.layout.sequences + mdl::kSequenceFps, -kInfinity); }},
        {"frame count beyond the stream",
         [](Bytes& b, P p) { PutI32(b, p.layout.sequences + mdl::kSequenceFrameCount, 30000); }},
        {"blend range infinite on a blending axis",
         [](Bytes& b, P p) {
             // The added 4 selects the second of two axes. Its type has to be set as well, because
             // the range of an axis that does not blend is ignored and the infinite end alone
             // would pass.
             PutI32(b, p.layout.sequences + mdl::kSequenceBlendType + 4, mdl::kTypeRotateX);
             PutF32(b, p.layout.sequences + mdl::kSequenceBlendEnd + 4, kInfinity);
         }},
        {"frame count above the exact floats",
         [](Bytes& b, P p) {
             // Frame positions are floats, and a float holds each whole number exactly only up to
             // 2^24, hence an upper limit on the count that is separate from the length of the
             // streams.
             PutI32(b, p.layout.sequences + mdl::kSequenceFrameCount, kMaxFrameCount + 1);
         }},
        {"texture of a mesh without width",
         [](Bytes& b, P p) { PutI32(b, p.layout.textures + mdl::kTextureWidth, 0); }},
        {"texture of a mesh without height",
         [](Bytes& b, P p) { PutI32(b, p.layout.textures + mdl::kTextureHeight, 0); }},
        {"negative mesh count",
         [](Bytes& b, P p) { PutI32(b, p.subModel + mdl::kSubModelMeshCount, -1); }},
        {"motion bone outside the bones",
         [](Bytes& b, P p) {
             // The model has bones 0 and 1, so 2 is the first index outside. The motion type is
             // set too, since the motion bone matters only for motion along a position axis.
             PutI32(b, p.layout.sequences + mdl::kSequenceMotionType, mdl::kTypeTranslateZ);
             PutI32(b, p.layout.sequences + mdl::kSequenceMotionBone, 2);
         }},
        {"sequence group past the group count",
         [](Bytes& b, P p) { PutI32(b, p.layout.sequences + mdl::kSequenceGroup, 1); }},
        {"negative sequence group",
         [](Bytes& b, P p) { PutI32(b, p.layout.sequences + mdl::kSequenceGroup, -1); }},
        {"more groups than slots",
         [](Bytes& b, P) { PutI32(b, mdl::kSequenceGroupCount, kMaxSequenceGroups + 1); }},
        {"group table past the end",
         [](Bytes& b, P) { PutI32(b, mdl::kSequenceGroupOffset, std::int32_t(b.size()) - 100); }},
        {"group data past the end",
         [](Bytes& b, P p) {
             // Data that starts at the end of the file puts the animation there or later, wherever
             // its own offset points.
             PutI32(b, p.layout.sequenceGroups + mdl::kSequenceGroupDataOffset,
                    std::int32_t(b.size()));
         }},
        {"animation before the file",
         [](Bytes& b, P p) {
             // The group's data offset is added to this value, so the animation ends up 12 bytes
             // or more before the start of the file.
             PutI32(b, p.layout.sequences + mdl::kSequenceAnimOffset, -p.animation - 12);
         }},
        {"run covering no frames", [](Bytes& b, P p) { b[p.rootStream + 1] = 0; }},
        {"run storing no value", [](Bytes& b, P p) { b[p.rootStream] = 0; }},
        {"stream past the end", [](Bytes& b, P p) { PutI16(b, p.animation, -1); }},
        {"negative body part count", [](Bytes& b, P) { PutI32(b, mdl::kBodyPartCount, -1); }},
        {"body part without sub-models",
         [](Bytes& b, P p) { PutI32(b, p.layout.bodyParts + mdl::kBodyPartModelCount, 0); }},
        {"body part without a weight",
         [](Bytes& b, P p) { PutI32(b, p.layout.bodyParts + mdl::kBodyPartBase, 0); }},
        {"sub-model table past the end",
         [](Bytes& b, P p) {
             PutI32(b, p.layout.bodyParts + mdl::kBodyPartModelOffset, std::int32_t(b.size()) - 8);
         }},
        {"mesh table past the end",
         [](Bytes& b, P p) { PutI32(b, p.subModel + mdl::kSubModelMeshCount, 1000); }},
        {"negative vertex count",
         [](Bytes& b, P p) { PutI32(b, p.subModel + mdl::kSubModelVertexCount, -1); }},
        {"vertex table past the end",
         [](Bytes& b, P p) {
             // Each of the three vertices takes 12 bytes, 36 in all, so with 20 bytes left the
             // first vertex fits and the table as a whole does not.
             PutI32(b, p.subModel + mdl::kSubModelVertexOffset, std::int32_t(b.size()) - 20);
         }},
        {"vertex bone table before the file",
         [](Bytes& b, P p) { PutI32(b, p.subModel + mdl::kSubModelVertexBoneOffset, -1); }},
        {"normal table past the end",
         [](Bytes& b, P p) {
             PutI32(b, p.subModel + mdl::kSubModelNormalOffset, std::int32_t(b.size()) - 20);
         }},
        {"normal bone table past the end",
         [](Bytes& b, P p) {
             // Normal bones take one byte each: two of the three fit.
             PutI32(b, p.subModel + mdl::kSubModelNormalBoneOffset, std::int32_t(b.size()) - 2);
         }},
        {"negative mesh normal count",
         [](Bytes& b, P p) { PutI32(b, p.mesh + mdl::kMeshNormalCount, -1); }},
        {"vertex bone past the bones", [](Bytes& b, P p) { b[p.vertexBones + 2] = 2; }},
        {"normal bone past the bones", [](Bytes& b, P p) { b[p.normalBones + 1] = 2; }},
        {"normal not a number", [](Bytes& b, P p) { PutF32(b, p.normals + 16, kNaN); }},
        {"command stream past the end",
         [](Bytes& b, P p) {
             // At the end of the file not even the leading 16-bit count can be read. A stream is
             // that count, positive for a strip and negative for a fan, then four 16-bit values
             // per vertex: vertex index, normal index and two texture coordinates. In the cases
             // below, byte 2 is therefore the first vertex's vertex index, byte 12 the second's
             // normal index (2 + 8 + 2) and byte 18 the third's vertex index (2 + 16).
             PutI32(b, p.mesh + mdl::kMeshCommandOffset, std::int32_t(b.size()));
         }},
        {"command stream before the file",
         [](Bytes& b, P p) { PutI32(b, p.mesh + mdl::kMeshCommandOffset, -2); }},
        {"strip longer than the file", [](Bytes& b, P p) { PutI16(b, p.commands, 32767); }},
        {"fan longer than the file", [](Bytes& b, P p) { PutI16(b, p.commands, -32768); }},
        {"vertex index past the vertices", [](Bytes& b, P p) { PutI16(b, p.commands + 18, 3); }},
        {"negative vertex index", [](Bytes& b, P p) { PutI16(b, p.commands + 2, -1); }},
        {"normal index past the mesh normals",
         [](Bytes& b, P p) { PutI16(b, p.commands + 12, 3); }},
        {"skin reference past the row",
         [](Bytes& b, P p) { PutI32(b, p.mesh + mdl::kMeshSkinReference, 1); }},
        {"negative skin reference",
         [](Bytes& b, P p) { PutI32(b, p.mesh + mdl::kMeshSkinReference, -1); }},
        {"skin entry past the textures", [](Bytes& b, P p) { PutI16(b, p.layout.skins, 1); }},
        {"negative skin entry", [](Bytes& b, P p) { PutI16(b, p.layout.skins, -1); }},
        {"skin table past the end",
         [](Bytes& b, P) { PutI32(b, mdl::kSkinOffset, std::int32_t(b.size()) - 1); }},
        {"texture table past the end",
         [](Bytes& b, P) { PutI32(b, mdl::kTextureOffset, std::int32_t(b.size()) - 40); }},
        {"negative texture count", [](Bytes& b, P) { PutI32(b, mdl::kTextureCount, -1); }},
    };
    const Bytes valid = modelwriter::WriteModel(SmallModel()).main;
    const Places places(valid);
    for (const Damage& damage : damages) {
        // A fresh copy per case keeps the refusal tied to this case's damage alone.
        Bytes main = valid;
        damage.apply(main, places);
        EXPECT_FALSE(Character(main).Check()) << damage.label;
    }
}

// The counterpart of the damage table: values that look broken but are never used as an index, a
// size or a number in posing must pass, or the check would turn away models that draw correctly.
TEST(ModelCheck, SettingsThatPosingOnlyComparesOrIgnoresPass) {
    using P = const Places&;
    const Damage changes[] = {
        {"any controller slot",
         [](Bytes& b, P p) { PutI32(b, p.layout.controllers + mdl::kControllerSlot, -7); }},
        {"motion bone unused without position motion",
         [](Bytes& b, P p) {
             // Rotation is not position motion, so bone 99 is never looked up.
             PutI32(b, p.layout.sequences + mdl::kSequenceMotionType, mdl::kTypeRotateX);
             PutI32(b, p.layout.sequences + mdl::kSequenceMotionBone, 99);
         }},
        {"motion on the last bone",
         [](Bytes& b, P p) {
             // Bone 1 is the highest valid index of the two bones. Index 2 is refused in the
             // damage table, so the two cases together fix the boundary.
             PutI32(b, p.layout.sequences + mdl::kSequenceMotionType, 7);
             PutI32(b, p.layout.sequences + mdl::kSequenceMotionBone, 1);
         }},
        {"frame count 0 reads frame 0 only",
         [](Bytes& b, P p) { PutI32(b, p.layout.sequences + mdl::kSequenceFrameCount, 0); }},
        {"sub-model's own normal count is not read",
         [](Bytes& b, P p) { PutI32(b, p.subModel + 92, -5); }},
        {"negative frame count reads frame 0 only",
         [](Bytes& b, P p) { PutI32(b, p.layout.sequences + mdl::kSequenceFrameCount, -1); }},
        {"blend count 0 reads blend 0",
         [](Bytes& b, P p) { PutI32(b, p.layout.sequences + mdl::kSequenceBlendCount, 0); }},
        {"negative blend count reads blend 0",
         [](Bytes& b, P p) { PutI32(b, p.layout.sequences + mdl::kSequenceBlendCount, -3); }},
        {"blend range of axes that do not blend",
         [](Bytes& b, P p) {
             // The type fields are left as the model has them, with neither axis blending. The
             // same infinite end is refused once its axis gets a blend type.
             PutF32(b, p.layout.sequences + mdl::kSequenceBlendStart, kNaN);
             PutF32(b, p.layout.sequences + mdl::kSequenceBlendEnd + 4, kInfinity);
         }},
        {"range of a controller that posing does not store",
         [](Bytes& b, P p) {
             // The type is changed along with the range, because the same NaN end is refused while
             // the controller keeps its original type.
             PutI32(b, p.layout.controllers + mdl::kControllerType, 0x40);
             PutF32(b, p.layout.controllers + mdl::kControllerEnd, kNaN);
         }},
        {"no skin family draws with row 0",
         [](Bytes& b, P) { PutI32(b, mdl::kSkinFamilyCount, 0); }},
        {"a skin column that no mesh uses",
         [](Bytes& b, P p) {
             // Entries are 16 bits wide, so widening the row to two columns makes the bytes at
             // offset 2 its second entry. The mesh refers to column 0, so the bad texture index
             // there is never followed.
             PutI32(b, mdl::kSkinReferenceCount, 2);
             PutI16(b, p.layout.skins + 2, -1);
         }},
        {"skin table past the end of a file without body parts",
         [](Bytes& b, P) {
             // Columns of two bytes make a row of 2^31 bytes here, one more than a signed 32-bit
             // value can hold. Without body parts there is no mesh to look up a skin, so the size
             // must not count.
             PutI32(b, mdl::kBodyPartCount, 0);
             PutI32(b, mdl::kSkinFamilyCount, 0);
             PutI32(b, mdl::kSkinReferenceCount, 1 << 30);
         }},
        {"no controllers, their table anywhere",
         [](Bytes& b, P p) {
             // The bone's sixth channel has to be detached with -1, meaning no controller.
             // Otherwise it could still name a controller of the table that is now empty, which is
             // a reason to refuse.
             PutI32(b, mdl::kControllerCount, 0);
             PutI32(b, mdl::kControllerOffset, -12345);
             PutI32(b, p.layout.bones + mdl::kBoneControllers + 20, -1);
         }},
        {"no body parts, their table anywhere",
         [](Bytes& b, P) {
             PutI32(b, mdl::kBodyPartCount, 0);
             PutI32(b, mdl::kBodyPartOffset, 1 << 30);
         }},
        {"no bones, no meshes and no vertices, their tables and the animation anywhere",
         [](Bytes& b, P p) {
             // The counts have to fall together: with no bones left, the bone index of any
             // remaining vertex would be out of range. The body part and its sub-model stay, so
             // the sub-model is still visited with its tables pointing nowhere.
             PutI32(b, mdl::kBoneCount, 0);
             PutI32(b, mdl::kBoneOffset, -1);
             PutI32(b, p.layout.sequences + mdl::kSequenceAnimOffset, 1 << 30);
             PutI32(b, p.subModel + mdl::kSubModelMeshCount, 0);
             PutI32(b, p.subModel + mdl::kSubModelVertexCount, 0);
             for (const std::int32_t table :
                  {mdl::kSubModelMeshOffset, mdl::kSubModelVertexBoneOffset,
                   mdl::kSubModelVertexOffset, mdl::kSubModelNormalBoneOffset,
                   mdl::kSubModelNormalOffset}) {
                 PutI32(b, p.subModel + table, -99);
             }
         }},
    };
    const Bytes valid = modelwriter::WriteModel(SmallModel()).main;
    const Places places(valid);
    for (const Damage& change : changes) {
        Bytes main = valid;
        change.apply(main, places);
        Character character(main);
        // This stops the test instead of only recording a failure, since drawing a refused file
        // could read outside its blocks.
        ASSERT_TRUE(character.Check()) << change.label;
        // Animated and drawn as rendering does, from exact-size blocks: the sanitizer sees any
        // read of what the check let through.
        ModelInstance& instance = character.instance;
        // Set by hand, because Check only returns an answer and changes nothing in the instance.
        instance.usable = true;
        ChooseSequence(instance, 0);
        PutMouth(instance, 10.0f);
        PutBlend(instance, 0, 5.0f);
        PutBlend(instance, 1, 5.0f);
        // Fractional frames need values from two neighbouring frames, while 1.0e9 lies far past
        // the end of the sequence and must be brought into range before a stream is read.
        for (const float frame : {0.0f, 0.5f, 1.5f, 2.0f, 1.0e9f}) {
            instance.frame = frame;
            RenderCharacter(instance);
        }
        // Stepping starts from the huge frame left by the loop, so advancing is exercised from an
        // out-of-range position as well.
        StepFrame(instance, 0.05f);
        RenderCharacter(instance);
        ResetGl();
    }
}

// Tests each limit from both sides: exactly full must pass and one more must be refused, which
// catches a comparison that is off by one in either direction.
TEST(ModelCheck, CapacitiesOfTheFixedTablesAreEnforced) {
    struct Case {
        const char* label;
        // Grows the description to n items while keeping it consistent, so that the capacity is
        // the only thing left to refuse.
        std::function<void(ModelDesc&, int)> grow;
        int limit;
    } const cases[] = {
        {"bones", [](ModelDesc& d, int n) { d.bones.resize(std::size_t(n)); }, kMaxBones},
        {"bone controllers",
         [](ModelDesc& d, int n) { d.controllers.resize(std::size_t(n), d.controllers[0]); },
         kMaxBoneControllers},
        {"sequence groups", [](ModelDesc& d, int n) { d.sequenceGroupCount = n; },
         kMaxSequenceGroups},
        {"vertices",
         [](ModelDesc& d, int n) {
             auto& sub = d.bodyParts[0].subModels[0];
             // Each vertex needs its own bone index, so both lists grow together.
             sub.vertices.resize(std::size_t(n));
             sub.vertexBones.resize(std::size_t(n));
         },
         kMaxVertices},
        {"normals of the meshes together",
         [](ModelDesc& d, int n) {
             auto& sub = d.bodyParts[0].subModels[0];
             sub.normals.resize(std::size_t(n));
             sub.normalBones.resize(std::size_t(n));
             // The limit applies to the sum over the meshes, so the normals are split between two
             // of them. With n = 5 the shares are 2 and 3. At one past the limit neither mesh
             // exceeds it alone, and only adding them up finds the excess.
             sub.meshes[0].normalCount = n / 2;
             sub.meshes.push_back({{}, 0, n - n / 2});
         },
         kMaxNormals},
    };
    for (const Case& c : cases) {
        for (int n : {c.limit, c.limit + 1}) {
            ModelDesc desc = SmallModel();
            c.grow(desc, n);
            EXPECT_EQ(Character(modelwriter::WriteModel(desc).main).Check(), n == c.limit)
                << n << " " << c.label;
        }
    }
}

TEST(ModelCheck, EveryChoiceOfABodyPartKeepsTheBodyNumberIn32Bits) {
    ModelDesc desc = SmallModel();
    auto& subModels = desc.bodyParts[0].subModels;
    // Three choices make 2 the highest index, and that index times the base is the largest share
    // of the body number. 2 * 0x3FFFFFFF is 0x7FFFFFFE and fits a signed 32-bit value; 2 *
    // 0x40000000 is 0x80000000 and does not.
    subModels.resize(3, subModels[0]);
    for (const auto& [base, passes] :
         std::map<std::int32_t, bool>{{0x3FFFFFFF, true}, {0x40000000, false}}) {
        desc.bodyParts[0].base = base;
        EXPECT_EQ(Character(modelwriter::WriteModel(desc).main).Check(), passes) << base;
    }
}

TEST(ModelCheck, OnlyTheBlendsThatPosingReadsAreWalked) {
    // Four blend tables one after another at the end of the file; the root's position X
    // channel of blends 0 and 1 is a good run, that of blends 2 and 3 a run covering no frames.
    Bytes valid = modelwriter::WriteModel(SmallModel()).main;
    const auto layout = modelwriter::LayoutOf(valid);
    const std::int32_t bones = 2;
    const std::int32_t tables = std::int32_t(valid.size());
    // The runs start behind the four blends' tables, each of which holds one offsets record per
    // bone.
    const std::int32_t good = tables + 4 * bones * mdl::kAnimOffsetsSize;
    // The zero fill also sets the offsets of the other channels to 0, which marks a channel
    // without a stream. Only position X of the root is given one below.
    valid.resize(std::size_t(good + 8), 0);
    // S is the number of stored values and N the number of frames covered. The first run stores
    // one value, 9, for three frames. The second stores a value but covers none, so a reader that
    // walks on by N would make no progress.
    const std::uint8_t runs[8] = {1, 3, 9, 0, 1, 0, 9, 0}; // S N value | S N(0) value
    std::memcpy(valid.data() + good, runs, sizeof runs);
    for (std::int32_t blend = 0; blend < 4; ++blend) {
        const std::int32_t record = tables + blend * bones * mdl::kAnimOffsetsSize;
        // Offsets count from the bone's own record, hence the subtraction. With S bytes per
        // record, blend 1 begins at tables + 2S and the good run at tables + 8S, giving 6S; blend
        // 3 begins at tables + 6S and needs the second run, giving 2S + 4.
        PutI16(valid, record, std::int16_t(good + (blend < 2 ? 0 : 4) - record));
    }
    const std::int32_t groupData =
        GetI32(valid, layout.sequenceGroups + mdl::kSequenceGroupDataOffset);
    // Stored relative to the group's data, the reverse of the sum used to find an animation.
    PutI32(valid, layout.sequences + mdl::kSequenceAnimOffset, tables - groupData);

    // Only a count of exactly 4 reaches blends 2 and 3 and with them the broken run. Other counts
    // above 1 use blends 0 and 1 at most, so 3 passes, and so does 5 although just four tables
    // were written.
    for (const auto& [count, passes] :
         std::map<std::int32_t, bool>{{1, true}, {2, true}, {3, true}, {4, false}, {5, true}}) {
        Bytes main = valid;
        PutI32(main, layout.sequences + mdl::kSequenceBlendCount, count);
        EXPECT_EQ(Character(main).Check(), passes) << count << " blends";
    }
}

// Cutting a file anywhere before its last byte that drawing or the upload reads must be
// refused; the exact-size blocks let the sanitizer catch any read past each cut.
TEST(ModelCheck, EveryTruncationIsRefusedWithoutReadingPastIt) {
    const Bytes main = modelwriter::WriteModel(SmallModel()).main;
    for (std::size_t length = 0; length < main.size(); ++length) {
        Character cut(Bytes(main.begin(), main.begin() + std::ptrdiff_t(length)));
        // Either check may be the one that notices a cut: one that only shortens the pixels or
        // palette is the texture check's to find. It is therefore enough that they do not both
        // accept.
        EXPECT_FALSE(CheckTextureImage(cut.instance.header) && cut.Check()) << length;
    }

    // With the textures in a companion, the main file holds nothing that only the texture check
    // would read, so CheckCharacter alone must refuse each cut of it.
    ModelDesc split = SmallModel();
    split.texturesInCompanion = true;
    const auto files = modelwriter::WriteModel(split);
    for (std::size_t length = 0; length < files.main.size(); ++length) {
        EXPECT_FALSE(
            Character(Bytes(files.main.begin(), files.main.begin() + std::ptrdiff_t(length)),
                      files.textures)
                .Check())
            << "main file cut at " << length;
    }
    // Starts at one byte because empty textures make Character share the main file's block, which
    // would test the single-file layout instead.
    for (std::size_t length = 1; length < files.textures.size(); ++length) {
        Character cut(files.main, Bytes(files.textures.begin(),
                                        files.textures.begin() + std::ptrdiff_t(length)));
        EXPECT_FALSE(CheckTextureImage(cut.instance.textureFile) && cut.Check())
            << "texture companion cut at " << length;
    }
}

TEST(ModelCheck, GroupCompanionAnimationIsCheckedInsideTheCompanion) {
    ModelDesc desc = SmallModel();
    desc.sequenceGroupCount = 2;
    // Moves the sequence out of the main file's group, so its animation is read from the companion
    // in slot 1.
    desc.sequences[0].group = 1;
    const auto files = modelwriter::WriteModel(desc);
    const Bytes& companion = files.groups[1];
    // Its data: the offsets table of both bones, then the two streams' cells.
    std::int32_t cells = 0;
    for (const auto& bone : desc.sequences[0].blends[0].bones) {
        for (const auto& channel : bone) {
            for (const auto& run : channel.runs) {
                // A run is one header cell, holding S and N, plus one cell per stored value: a run
                // with two values takes three cells, or 6 bytes.
                cells += 1 + std::int32_t(run.values.size());
            }
        }
    }
    // For a companion the offset is used as a position in that file directly, with no group data
    // offset added.
    const std::int32_t animation =
        GetI32(files.main, modelwriter::LayoutOf(files.main).sequences + mdl::kSequenceAnimOffset);
    // One offsets record for each of the two bones, then two bytes per cell. Posing reads nothing
    // from here on, so the cuts below stop short of this point.
    const std::size_t dataEnd = std::size_t(animation + 2 * mdl::kAnimOffsetsSize + 2 * cells);

    EXPECT_TRUE(Character(files.main, {}, {{1, companion}}).Check());
    EXPECT_TRUE(Character(files.main).Check()) << "a missing companion poses its defaults";
    // An empty companion is no companion at all, so the cuts start at one byte.
    for (std::size_t length = 1; length < dataEnd; ++length) {
        EXPECT_FALSE(
            Character(files.main, {},
                      {{1, Bytes(companion.begin(), companion.begin() + std::ptrdiff_t(length))}})
                .Check())
            << "companion cut at " << length;
    }
    Bytes noFrames = companion;
    std::uint16_t offset;
    std::memcpy(&offset, noFrames.data() + animation, 2);
    // The byte after S is N, so the first run of the root's position X now covers no frames. The
    // companion keeps its full length, so only walking its streams can find this.
    noFrames[std::size_t(animation + offset + 1)] = 0;
    EXPECT_FALSE(Character(files.main, {}, {{1, noFrames}}).Check());
}

// Calls CheckTextureImage on its own, so a verdict here cannot come from the bones, sequences or
// meshes.
TEST(ModelCheck, SkinsMustLieInsideTheirFile) {
    using Patch = std::function<void(Bytes&, std::int32_t record)>;
    // The patch receives the offset of the first texture record, taken from the valid file before
    // the table offset or count can be overwritten.
    struct Case {
        const char* label;
        Patch apply;
        bool passes;
    } const cases[] = {
        {"unchanged", [](Bytes&, std::int32_t) {}, true},
        {"no texture table", [](Bytes& b, std::int32_t) { PutI32(b, mdl::kTextureOffset, 0); },
         true},
        {"no textures", [](Bytes& b, std::int32_t) { PutI32(b, mdl::kTextureCount, 0); }, true},
        {"negative width", [](Bytes& b, std::int32_t r) { PutI32(b, r + mdl::kTextureWidth, -4); },
         false},
        {"negative height",
         [](Bytes& b, std::int32_t r) { PutI32(b, r + mdl::kTextureHeight, -2); }, false},
        {"pixels past the end",
         [](Bytes& b, std::int32_t r) { PutI32(b, r + mdl::kTextureHeight, 3); }, false},
        {"palette past the end",
         [](Bytes& b, std::int32_t r) {
             // The palette follows the pixels, and this start leaves only seven bytes for pixels
             // in front of it. A texture of eight or more pixels pushes the palette's end past the
             // file even though the pixels themselves still fit.
             PutI32(b, r + mdl::kTexturePixels, std::int32_t(b.size()) - mdl::kPaletteSize - 7);
         },
         false},
        {"pixels before the file",
         [](Bytes& b, std::int32_t r) { PutI32(b, r + mdl::kTexturePixels, -1); }, false},
        {"sides whose product leaves 32 bits",
         [](Bytes& b, std::int32_t r) {
             // The true product is 2^60, whose low 32 bits are all zero. A 32-bit multiplication
             // would take this for an image without pixels and accept it.
             PutI32(b, r + mdl::kTextureWidth, 1 << 30);
             PutI32(b, r + mdl::kTextureHeight, 1 << 30);
         },
         false},
        {"an empty side still samples the other side's whole row",
         [](Bytes& b, std::int32_t r) {
             // The product is 0, yet sampling still reads a full row of 2^20 bytes, so the size
             // has to be judged with the empty side counted as at least one. The next case keeps
             // the original width, whose single row fits, and passes.
             PutI32(b, r + mdl::kTextureWidth, 1 << 20);
             PutI32(b, r + mdl::kTextureHeight, 0);
         },
         false},
        {"an empty side within the file",
         [](Bytes& b, std::int32_t r) { PutI32(b, r + mdl::kTextureHeight, 0); }, true},
        {"texture table past the end",
         [](Bytes& b, std::int32_t) { PutI32(b, mdl::kTextureCount, 1000); }, false},
        {"header cut short", [](Bytes& b, std::int32_t) { b.resize(mdl::kHeaderFieldsEnd - 1); },
         false},
    };
    const Bytes valid = modelwriter::WriteModel(SmallModel()).main;
    const std::int32_t record = GetI32(valid, mdl::kTextureOffset);
    for (const Case& c : cases) {
        Bytes bytes = valid;
        c.apply(bytes, record);
        // No Character owns this block, so the loop frees it itself.
        ModelFile image = HeapImage(bytes);
        EXPECT_EQ(CheckTextureImage(image), c.passes) << c.label;
        std::free(image.bytes);
    }
}

TEST(ModelCheck, MissingFilesAreRefused) {
    const Bytes main = modelwriter::WriteModel(SmallModel()).main;
    Character noTextures(main);
    // Nothing leaks by clearing this: the field shared the header's block, which the destructor
    // still frees through the header.
    noTextures.instance.textureFile = {};
    EXPECT_FALSE(noTextures.Check());
    // The reverse case: a complete texture file does not make up for an empty main file.
    Character noMain(Bytes{}, main);
    EXPECT_FALSE(noMain.Check());
    Character nothing(Bytes{});
    EXPECT_FALSE(nothing.Check());
}

} // namespace
