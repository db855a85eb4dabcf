/*
 * Builds the description of a model that fills the fixed tables. StressModel chains the bones,
 * ties controllers to them, then adds the sequence, the textures and the grid. Sequence fills
 * every blend through Channel, which computes the moving curves from sines, while Grid lays rows
 * and columns around a cylinder and draws them through Corner. The constants are shared by these
 * parts, so changing one resizes several tables at once. Nothing is random: each call gives the
 * same model.
 */
#include "tests/bench/stress_model.h"

#include <cmath>
#include <cstdint>

using modelwriter::AnimRun;
using modelwriter::BlendAnim;
using modelwriter::BoneDesc;
using modelwriter::ChannelAnim;
using modelwriter::ControllerDesc;
using modelwriter::Float3;
using modelwriter::MeshDesc;
using modelwriter::ModelDesc;
using modelwriter::SequenceDesc;
using modelwriter::SubModelDesc;
using modelwriter::TextureDesc;
using modelwriter::TriangleRun;

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr int kBones = 128;
// The last frame repeats the first: a seamless loop. Stream offsets are 16-bit, so all four
// blends' streams must fit in 64 KiB after their tables: every rotation channel stores every
// frame, and one bone in four also moves along z.
constexpr int kFrames = 13;
// Thirteen 16-bit values for three rotation channels of 128 bones in four blends take 39936 bytes,
// well over half of the 64 KiB before run headers and position streams are added.
constexpr int kBlends = 4;
constexpr int kColumns = 32;
constexpr int kRows = 64; // kRows x kColumns = 2048 vertices, one normal each
// Sixteen, half a row; the division must stay exact so that the last vertex, 2047, falls to bone
// 127.
constexpr int kVerticesPerBone = kRows * kColumns / kBones;

// Rows of the grid that each mesh draws: lit, chrome, flat.
constexpr int kMeshFirstRow[3] = {0, 48, 56};
constexpr int kMeshEndRow[3] = {48, 56, 64};
// A strip has 64 corners and gives 62 triangles; 47 + 7 + 7 strips make 3782. The 36 fans add 6
// each, for 3998 in all.
constexpr int kFansPerMesh[3] = {24, 6, 6};

// Rotation channels move all the time, so that each bone costs two angle conversions and an
// interpolation in every blend; position runs hold their last value for two frames.
ChannelAnim Channel(int blend, int bone, int channel) {
    const bool rotation = channel >= 3;
    // Of the positions, only channel 2 of bones 0, 4, 8 and so on moves; the others get no runs at
    // all.
    if (!rotation && (channel != 2 || bone % 4 != 0)) {
        return {};
    }
    const double amplitude = rotation ? 300.0 : 50.0;
    const double phase = 0.37 * blend + 0.11 * bone + 0.7 * channel;
    std::int16_t values[kFrames];
    for (int f = 0; f < kFrames; ++f) {
        // Frame 12 maps to cycle 0 and so gets exactly the value of frame 0.
        const int cycle = f % (kFrames - 1);
        values[f] = std::int16_t(
            std::lround(amplitude * std::sin(2 * kPi * cycle / (kFrames - 1) + phase)));
    }
    const int runFrames = 8;
    // The 13 frames split into runs of 8 and 5. Rotation runs store 8 and 5 values, position runs
    // 6 and 3. A last run of two frames or fewer would leave a position run without any value, so
    // kFrames cannot be changed freely.
    const int runHeld = rotation ? 0 : 2;
    ChannelAnim anim;
    for (int first = 0; first < kFrames; first += runFrames) {
        AnimRun run;
        const int frames = first + runFrames <= kFrames ? runFrames : kFrames - first;
        run.frames = std::uint8_t(frames);
        for (int k = 0; k < frames - runHeld; ++k) {
            run.values.push_back(values[first + k]);
        }
        anim.runs.push_back(run);
    }
    return anim;
}

SequenceDesc Sequence() {
    SequenceDesc sequence;
    sequence.label = "stress";
    sequence.fps = 24;
    sequence.frameCount = kFrames;
    sequence.motionType = 0x1;
    sequence.motionBone = 0;
    sequence.blendType = {0x8, 0x10};
    sequence.blendStart = {-45, -45};
    sequence.blendEnd = {45, 45};
    for (int b = 0; b < kBlends; ++b) {
        BlendAnim blend;
        for (int i = 0; i < kBones; ++i) {
            std::array<ChannelAnim, 6> channels;
            for (int c = 0; c < 6; ++c) {
                channels[c] = Channel(b, i, c);
            }
            blend.bones.push_back(channels);
        }
        sequence.blends.push_back(blend);
    }
    return sequence;
}

TextureDesc Texture(const char* name, std::int32_t flags, int width, int height) {
    TextureDesc texture;
    texture.name = name;
    texture.flags = flags;
    texture.width = width;
    texture.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The cast keeps the low byte of the sum. For x = 5 and y = 3 it is 6 + 9 = 15.
            texture.pixels.push_back(std::uint8_t((x ^ y) + 3 * y));
        }
    }
    for (int i = 0; i < 256; ++i) {
        texture.palette[3 * i] = std::uint8_t(i);
        texture.palette[3 * i + 1] = std::uint8_t(255 - i);
        texture.palette[3 * i + 2] = std::uint8_t(i * 7);
    }
    return texture;
}

int GridIndex(int row, int column) {
    return row * kColumns + column;
}

std::array<std::int16_t, 4> Corner(int row, int column, const TextureDesc& texture) {
    // One index serves vertex and normal because Grid appends both together, row by row. Texture
    // coordinates are whole texels rounded down: column 31 of a 300-wide image gives 290, still
    // inside it.
    const int index = GridIndex(row, column);
    return {std::int16_t(index), std::int16_t(index),
            std::int16_t(column * texture.width / kColumns),
            std::int16_t(row * texture.height / kRows)};
}

SubModelDesc Grid(const std::vector<TextureDesc>& textures) {
    SubModelDesc model;
    model.name = "stress";
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const double angle = 2 * kPi * column / kColumns;
            const double x = std::cos(angle);
            const double y = std::sin(angle);
            // The normal is (x, y, 0.2) with x and y on the unit circle, so dividing by the root
            // of 1.04 makes it a unit vector.
            const double length = std::sqrt(1.0 + 0.04);
            // Row 1, column 16 is index 48 and goes to bone 3.
            const int bone = GridIndex(row, column) / kVerticesPerBone;
            model.vertices.push_back({float(3 * x), float(3 * y), float(0.1 * (row % 8))});
            model.vertexBones.push_back(std::uint8_t(bone));
            model.normals.push_back({float(x / length), float(y / length), float(0.2 / length)});
            model.normalBones.push_back(std::uint8_t(bone));
        }
    }
    for (int m = 0; m < 3; ++m) {
        const TextureDesc& texture = textures[m];
        MeshDesc mesh;
        mesh.skinReference = m;
        // Meshes share no rows, so the counts 1536, 256 and 256 add up to the 2048 normals.
        mesh.normalCount = (kMeshEndRow[m] - kMeshFirstRow[m]) * kColumns;
        // Stops one row early because each strip also uses row + 1.
        for (int row = kMeshFirstRow[m]; row + 1 < kMeshEndRow[m]; ++row) {
            TriangleRun strip;
            for (int column = 0; column < kColumns; ++column) {
                strip.vertices.push_back(Corner(row, column, texture));
                strip.vertices.push_back(Corner(row + 1, column, texture));
            }
            mesh.runs.push_back(strip);
        }
        for (int f = 0; f < kFansPerMesh[m]; ++f) {
            // The moduli keep row + 1 inside the mesh and first + 6 inside the grid; first runs
            // through 0, 5, 10, 15 and 20. The hub sits in one row opposite the middle of seven
            // rim vertices in the next, which gives six triangles.
            const int row = kMeshFirstRow[m] + f % (kMeshEndRow[m] - kMeshFirstRow[m] - 1);
            const int first = (5 * f) % (kColumns - 7);
            TriangleRun fan;
            fan.fan = true;
            fan.vertices.push_back(Corner(row, first + 3, texture));
            for (int column = first; column < first + 7; ++column) {
                fan.vertices.push_back(Corner(row + 1, column, texture));
            }
            mesh.runs.push_back(fan);
        }
        model.meshes.push_back(mesh);
    }
    return model;
}

} // namespace

ModelDesc StressModel() {
    ModelDesc model;
    model.name = "stress";
    for (int i = 0; i < kBones; ++i) {
        BoneDesc bone;
        bone.name = "bone" + std::to_string(i);
        // The root gets -1, and each parent precedes its child in the list.
        bone.parent = i - 1;
        bone.defaults = {0.0f, 0.0f, i == 0 ? 0.0f : 1.0f, 0.01f, 0.02f, 0.03f};
        bone.scales = {0.01f, 0.01f, 0.01f, 1.0f / 2048, 1.0f / 2048, 1.0f / 2048};
        model.bones.push_back(bone);
    }
    // Four controllers and the mouth, each feeding one channel of its bone.
    const ControllerDesc controllers[5] = {
        {8, 0x20, -30, 30, 0},   {40, 0x8008, 0, 360, 1}, {72, 0x1, -2, 2, 2},
        {100, 0x10, -45, 45, 3}, {120, 0x10, 0, 30, 4},
    };
    const int channels[5] = {5, 3, 0, 4, 4};
    for (int c = 0; c < 5; ++c) {
        model.controllers.push_back(controllers[c]);
        // The bone stores the controller's position in model.controllers, so controllers must be
        // pushed in the order of c.
        model.bones[controllers[c].bone].controllers[channels[c]] = c;
    }
    model.sequences.push_back(Sequence());
    // Must be filled before Grid runs, which takes the image sizes from here. The order matters
    // too: mesh m refers to skin m.
    model.textures = {Texture("lit", 0, 300, 200), Texture("chrome", 0x2, 64, 64),
                      Texture("flat", 0x1, 100, 60)};
    modelwriter::BodyPartDesc body;
    body.name = "body";
    body.base = 1;
    body.subModels.push_back(Grid(model.textures));
    model.bodyParts.push_back(body);
    return model;
}
