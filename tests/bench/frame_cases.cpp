// Benchmarks of the per-frame path, each beside its floor: the whole frame as the render
// callback draws it, the skeleton alone, and lighting with vertex transformation alone. Each
// case counts the heap allocations made while it runs.

#include <benchmark/benchmark.h>

#include <string>

#include "model/lighting.h"
#include "model/math3d.h"
#include "model/mesh_drawing.h"
#include "model/model_file.h"
#include "model/skeleton.h"
#include "plugin/player_scene.h"
#include "scene/scene_frame.h"
#include "tests/bench/allocation_counter.h"
#include "tests/bench/bench_cast.h"
#include "tests/bench/frame_floor.h"

namespace {

// Beyond this the floor is not doing the system's work.
constexpr double kFloorTolerance = 1e-3;

FrameFloor floorData; // large tables: process-wide, like the system's own

// Lighting and vertex transformation of the current pose, as drawing does them for every body
// part, without the drawing.
void LightAndTransform(ModelInstance& instance) {
    ++drawCounter;
    PrepareLighting(instance);
    const std::int32_t parts = FieldI32(instance.header, mdl::kBodyPartCount);
    for (std::int32_t part = 0; part < parts; ++part) {
        // Sets instance.subModel, the offset from which the vertex, normal and mesh tables below
        // are found, so it has to come first for each part.
        SelectSubModel(instance, part);
        const std::uint8_t* image = instance.header.bytes;
        const std::uint8_t* subModel = image + instance.subModel;
        const std::int32_t vertexCount = ReadI32(subModel + mdl::kSubModelVertexCount);
        const std::uint8_t* vertexBones =
            image + ReadI32(subModel + mdl::kSubModelVertexBoneOffset);
        const std::uint8_t* vertices = image + ReadI32(subModel + mdl::kSubModelVertexOffset);
        // A vertex is three floats, 12 bytes, and is moved by the one bone its byte in vertexBones
        // names. The results start at index 0 again for the next part, so the table ends up
        // holding the last part.
        for (std::int32_t v = 0; v < vertexCount; ++v) {
            TransformPoint(ReadVec3(vertices + 12 * v), boneTransforms[vertexBones[v]],
                           transformedVertices[v]);
        }

        const ModelFile& textureFile = instance.textureFile;
        const std::uint8_t* textures =
            textureFile.bytes + FieldI32(textureFile, mdl::kTextureOffset);
        // Row 0 of the skin table: every character is shown with skin family 0.
        const std::uint8_t* row = textureFile.bytes + FieldI32(textureFile, mdl::kSkinOffset);
        const std::uint8_t* normalBones =
            image + ReadI32(subModel + mdl::kSubModelNormalBoneOffset);
        const std::uint8_t* normals = image + ReadI32(subModel + mdl::kSubModelNormalOffset);
        const std::uint8_t* meshes = image + ReadI32(subModel + mdl::kSubModelMeshOffset);
        const std::int32_t meshCount = ReadI32(subModel + mdl::kSubModelMeshCount);
        // k runs on across the meshes because they share one normal table: after a mesh of 10
        // normals, the next mesh starts at normal 10. Restarting it per mesh would light the wrong
        // normals.
        std::int32_t k = 0;
        for (std::int32_t m = 0; m < meshCount; ++m) {
            const std::uint8_t* mesh = meshes + mdl::kMeshSize * m;
            // The mesh names an entry of the skin row, and that entry, two bytes wide, names the
            // texture record whose flags decide how the mesh is lit.
            const std::int32_t texture = ReadI16(row + 2 * ReadI32(mesh + mdl::kMeshSkinReference));
            const std::int32_t flags =
                ReadI32(textures + mdl::kTextureSize * texture + mdl::kTextureFlags);
            const std::int32_t normalCount = ReadI32(mesh + mdl::kMeshNormalCount);
            for (std::int32_t n = 0; n < normalCount; ++n, ++k) {
                const Vec3 normal = ReadVec3(normals + 12 * k);
                const float light = LightVertex(normalBones[k], flags, normal);
                // The chrome coordinates are worked out here, with the lighting, because they too
                // depend on the normal and its bone. Other meshes leave their entries as they
                // were.
                if ((flags & mdl::kTextureChrome) != 0) {
                    chromeTexCoords[k] = ChromeCoords(instance, normalBones[k], normal);
                }
                lightValues[k] = Vec3{{float(double(lightColour[0]) * light),
                                       float(double(lightColour[1]) * light),
                                       float(double(lightColour[2]) * light)}};
            }
        }
    }
}

// Shows the subject, draws one frame to settle its state; null (and the case skipped) when
// it could not be loaded.
ModelInstance* Prepare(benchmark::State& state, Subject subject) {
    ModelInstance* instance = ShowSubject(subject);
    if (instance == nullptr) {
        state.SkipWithError("the character did not load");
        return nullptr;
    }
    DrawSceneFrame();
    return instance;
}

// Prepares the subject and the floor, and checks that the floor computes what the system does.
ModelInstance* PrepareFloor(benchmark::State& state, Subject subject) {
    ModelInstance* instance = Prepare(state, subject);
    if (instance == nullptr) {
        return nullptr;
    }
    // Comes after Prepare because the floor copies the instance's sequence, skin, placement and
    // playing position as they stand at this moment.
    if (!BuildFrameFloor(*instance, floorData)) {
        state.SkipWithError("the character has no animation data");
        return nullptr;
    }
    // This draws one frame both ways, so a floor case starts its loop with the tables of both
    // sides already filled.
    const double deviation = FloorDeviation(*instance, floorData);
    state.counters["deviation"] = deviation;
    if (!(deviation <= kFloorTolerance)) {
        state.SkipWithError("the floor does not compute what the system computes");
        return nullptr;
    }
    return instance;
}

void ReportAllocations(benchmark::State& state, std::uint64_t allocations) {
    // A run with no iterations reports 0 rather than dividing by zero. Otherwise this is the mean:
    // 300 allocations in 100 iterations give 3.
    state.counters["allocs_per_frame"] =
        state.iterations() == 0 ? 0.0 : double(allocations) / double(state.iterations());
}

// Times a complete frame, from the mouth value to the drawing, with the active instance looked up
// anew in each pass. Allocations are summed from differences taken inside the loop, so loading and
// preparation do not count.
void Frame(benchmark::State& state, Subject subject) {
    if (Prepare(state, subject) == nullptr) {
        return;
    }
    std::uint64_t allocations = 0;
    long i = 0;
    for (auto _ : state) {
        const std::uint64_t before = AllocationCount();
        // What the render callback does between reading the waveform and presenting.
        ModelInstance& active = ActiveInstance();
        PutMouth(active, MouthAt(i++));
        StepFrame(active, kFrameSeconds);
        DrawSceneFrame();
        allocations += AllocationCount() - before;
    }
    ReportAllocations(state, allocations);
}

// Takes the same mouth values and frame length as Frame, starting from frame number 0, so the two
// cases differ in the code that does the work and not in its input. Allocations are not counted
// for floors.
void FrameFloorCase(benchmark::State& state, Subject subject) {
    if (PrepareFloor(state, subject) == nullptr) {
        return;
    }
    long i = 0;
    for (auto _ : state) {
        FloorStep(floorData, MouthAt(i++), kFrameSeconds);
        FloorFrame(floorData);
    }
}

// Steps the instance and poses its skeleton without lighting or drawing, which separates the cost
// of the bones from the rest of Frame.
void Pose(benchmark::State& state, Subject subject) {
    ModelInstance* instance = Prepare(state, subject);
    if (instance == nullptr) {
        return;
    }
    std::uint64_t allocations = 0;
    long i = 0;
    for (auto _ : state) {
        const std::uint64_t before = AllocationCount();
        PutMouth(*instance, MouthAt(i++));
        StepFrame(*instance, kFrameSeconds);
        PoseSkeleton(*instance);
        allocations += AllocationCount() - before;
    }
    // Marks the bone table as used, so that the compiler may not drop the work whose results
    // nothing else reads.
    benchmark::DoNotOptimize(boneTransforms);
    ReportAllocations(state, allocations);
}

// FloorStep has to precede FloorPose in each pass, since the pose reads the frame position and
// mouth setting that the step leaves in floorData.
void PoseFloorCase(benchmark::State& state, Subject subject) {
    if (PrepareFloor(state, subject) == nullptr) {
        return;
    }
    long i = 0;
    for (auto _ : state) {
        FloorStep(floorData, MouthAt(i++), kFrameSeconds);
        FloorPose(floorData);
    }
    benchmark::DoNotOptimize(floorData.boneMatrix);
}

void Light(benchmark::State& state, Subject subject) {
    ModelInstance* instance = Prepare(state, subject);
    if (instance == nullptr) {
        return;
    }
    // Posed once, outside the timed loop: every iteration lights and transforms the same pose, and
    // the skeleton's cost stays out of the figure.
    PoseSkeleton(*instance);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = AllocationCount();
        LightAndTransform(*instance);
        allocations += AllocationCount() - before;
    }
    benchmark::DoNotOptimize(lightValues);
    benchmark::DoNotOptimize(transformedVertices);
    ReportAllocations(state, allocations);
}

void LightFloorCase(benchmark::State& state, Subject subject) {
    if (PrepareFloor(state, subject) == nullptr) {
        return;
    }
    // The lighting below reads the bone matrices, so they are computed once here, as Light does
    // for the system's side.
    FloorPose(floorData);
    for (auto _ : state) {
        // Belongs inside the loop because LightAndTransform also prepares its lighting on each
        // pass. It must run before the sub-models, which read the light direction and chrome axes
        // it stores per bone.
        FloorPrepareLighting(floorData);
        for (const FloorSubModel& subModel : floorData.subModels) {
            FloorLightSubModel(floorData, subModel);
        }
    }
    benchmark::DoNotOptimize(floorData.light);
    benchmark::DoNotOptimize(floorData.transformed);
}

// Each case is followed by its floor, "<Case>Floor/<subject>".
[[maybe_unused]] const bool registered = [] {
    using Case = void (*)(benchmark::State&, Subject);
    const struct {
        const char* name;
        Case run;
    } cases[] = {
        {"Frame", Frame}, {"FrameFloor", FrameFloorCase},
        {"Pose", Pose},   {"PoseFloor", PoseFloorCase},
        {"Light", Light}, {"LightFloor", LightFloorCase},
    };
    // Runs during static initialisation, before main. SubjectName can be called this early because
    // its table is a compile-time constant. With the subject as the outer loop, the five subjects
    // and six cases give 30 benchmarks, in the order Frame/scientist, FrameFloor/scientist,
    // Pose/scientist and so on.
    for (const Subject subject : kAllSubjects) {
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + "/" + SubjectName(subject);
            benchmark::RegisterBenchmark(name.c_str(), c.run, subject)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
