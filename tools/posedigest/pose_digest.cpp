// tobble_posedigest <pak path>: loads the three characters out of the archive without GL,
// animates each for a fixed run of frames and prints FNV-1a digests of every value that
// posing, transforming and lighting produce, then one of the rotation helpers over a sweep of
// angles. The native and the Windows builds must print the same lines; any difference names
// the character, the frames and the stage.

#include <cinttypes>
#include <cstdio>
#include <initializer_list>

#include "archive/archive_opening.h"
#include "archive/pak_archive.h"
#include "game/member_source.h"
#include "model/lighting.h"
#include "model/mesh_drawing.h"
#include "model/model_check.h"
#include "model/model_file.h"
#include "model/model_instance.h"
#include "model/model_loading.h"
#include "model/skeleton.h"
#include "scene/character_setup.h"
#include "scene/character_table.h"
#include "tools/posedigest/fnv_digest.h"
#include "tools/posedigest/rotation_sweep.h"

namespace {

constexpr int kFrames = 60;
constexpr int kFramesPerRange = 15;
constexpr float kFrameSeconds = 1.0f / 30.0f;
// The scientist's heads are body part 1; each range of frames shows the next head.
constexpr std::int32_t kHeadBodyPart = 1;
constexpr std::int32_t kHeadCount = 4;

// The mouth opens and closes across its range; whole numbers, so the input itself is exact.
float MouthValue(int frame) {
    return float((frame * 7) % 25);
}

// The digests of one range of frames, stage by stage.
struct StageDigests {
    FnvDigest bones;
    FnvDigest frame;
    FnvDigest vertices;
    FnvDigest light;
    FnvDigest chrome;
};

// The skin texture record of a mesh under skin family 0 (as drawing chooses it).
const std::uint8_t* MeshTexture(const ModelInstance& instance, const std::uint8_t* mesh) {
    const ModelFile& file = instance.textureFile;
    const std::uint8_t* row = file.bytes + FieldI32(file, mdl::kSkinOffset);
    const std::int32_t texture = ReadI16(row + 2 * ReadI32(mesh + mdl::kMeshSkinReference));
    return file.bytes + FieldI32(file, mdl::kTextureOffset) + mdl::kTextureSize * texture;
}

// What drawing computes for the chosen sub-model before its first GL call — every vertex
// transformed, every normal lit, chrome coordinates for chrome skins — by drawing's own code.
void DigestSubModel(ModelInstance& instance, StageDigests& digests) {
    PrepareSubModel(instance);
    const std::uint8_t* image = instance.header.bytes;
    const std::uint8_t* subModel = image + instance.subModel;
    const std::int32_t vertexCount = ReadI32(subModel + mdl::kSubModelVertexCount);
    digests.vertices.AddBytes(transformedVertices, sizeof(Vec3) * std::size_t(vertexCount));
    const std::int32_t meshCount = ReadI32(subModel + mdl::kSubModelMeshCount);
    const std::uint8_t* meshes = image + ReadI32(subModel + mdl::kSubModelMeshOffset);
    std::int32_t k = 0;
    for (std::int32_t m = 0; m < meshCount; ++m) {
        const std::uint8_t* mesh = meshes + mdl::kMeshSize * m;
        const bool chrome =
            (ReadI32(MeshTexture(instance, mesh) + mdl::kTextureFlags) & mdl::kTextureChrome) != 0;
        const std::int32_t normalCount = ReadI32(mesh + mdl::kMeshNormalCount);
        for (std::int32_t n = 0; n < normalCount; ++n, ++k) {
            digests.light.AddBytes(lightValues[k].v, sizeof lightValues[k].v);
            if (chrome) {
                digests.chrome.AddInt(chromeTexCoords[k].s);
                digests.chrome.AddInt(chromeTexCoords[k].t);
            }
        }
    }
}

void DigestFrame(ModelInstance& instance, int frame, StageDigests& digests) {
    PutMouth(instance, MouthValue(frame));
    StepFrame(instance, kFrameSeconds);
    PutBlend(instance, 0, 0.0f);
    PutBlend(instance, 1, 0.0f);
    ++drawCounter; // a new draw: the chrome axes are computed afresh
    PoseSkeleton(instance);
    PrepareLighting(instance);

    digests.frame.AddFloat(instance.frame);
    const std::int32_t bones = FieldI32(instance.header, mdl::kBoneCount);
    digests.bones.AddBytes(boneTransforms, sizeof(Matrix3x4) * std::size_t(bones));
    const std::int32_t bodyParts = FieldI32(instance.header, mdl::kBodyPartCount);
    for (std::int32_t part = 0; part < bodyParts; ++part) {
        SelectSubModel(instance, part);
        DigestSubModel(instance, digests);
    }
}

std::uint64_t Combined(const StageDigests& d) {
    FnvDigest all;
    for (const FnvDigest* stage : {&d.bones, &d.frame, &d.vertices, &d.light, &d.chrome}) {
        all.AddBytes(&stage->state, sizeof stage->state);
    }
    return all.state;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tobble_posedigest <pak path>\n");
        return 2;
    }
    if (OpenArchive(nullptr, argv[1]) != 0) {
        std::fprintf(stderr, "tobble_posedigest: cannot read the archive %s\n", argv[1]);
        return 1;
    }
    OpenArchiveMembers();
    LoadCharacters(Skins::Left);
    CloseMembers();
    P_ClosePak();
    for (int i = 0; i < kCharacterCount; ++i) {
        if (!characterInstances[i].usable) {
            std::fprintf(stderr, "tobble_posedigest: %s does not load\n",
                         kCharacterTable[i].memberFile);
            return 1;
        }
    }

    FnvDigest total;
    for (int i = 0; i < kCharacterCount; ++i) {
        ModelInstance& instance = characterInstances[i];
        for (int first = 0; first < kFrames; first += kFramesPerRange) {
            if (i == 0) {
                PutBodyValue(instance, kHeadBodyPart, (first / kFramesPerRange) % kHeadCount);
            }
            StageDigests digests;
            for (int frame = first; frame < first + kFramesPerRange; ++frame) {
                DigestFrame(instance, frame, digests);
            }
            const std::uint64_t combined = Combined(digests);
            total.AddBytes(&combined, sizeof combined);
            std::printf("%s %d-%d %016" PRIx64 " bones %016" PRIx64 " frame %016" PRIx64
                        " vertices %016" PRIx64 " light %016" PRIx64 " chrome %016" PRIx64 "\n",
                        kCharacterTable[i].name, first, first + kFramesPerRange - 1, combined,
                        digests.bones.state, digests.frame.state, digests.vertices.state,
                        digests.light.state, digests.chrome.state);
        }
    }
    const std::uint64_t rotations = DigestRotationSweep();
    total.AddBytes(&rotations, sizeof rotations);
    std::printf("rotations %016" PRIx64 "\n", rotations);
    std::printf("total %016" PRIx64 "\n", total.state);

    ReleaseScene();
    return 0;
}
