#pragma once
// The floor of one frame: a flat, hand-written loop doing only the arithmetic that the same
// picture cannot do without. It works on data taken out of the loaded character once (the
// animation decoded into plain angle and position tables, the command streams into plain
// corner lists), and per frame makes the same angle-to-quaternion conversions and
// interpolations, pose blends, matrix products, light and chrome dot products, point
// transforms and GL calls as the system does for that frame.

#include <cstdint>
#include <vector>

#include "model/math3d.h"
#include "model/model_instance.h"
#include "scene/scene_frame.h"

struct FloorCorner {
    std::int32_t vertex;
    std::int32_t normal;
    float s; // texture coordinates, already scaled (unused on chrome meshes)
    float t;
};

struct FloorRun {
    std::uint32_t mode; // GL_TRIANGLE_STRIP or GL_TRIANGLE_FAN
    std::int32_t first; // first corner
    std::int32_t count;
};

struct FloorMesh {
    std::uint32_t texture;
    bool chrome;
    float sScale;
    float tScale;
    std::int32_t firstRun;
    std::int32_t runCount;
};

struct FloorSubModel {
    std::vector<Vec3> vertices;
    std::vector<std::uint8_t> vertexBones;
    std::vector<Vec3> normals;
    std::vector<std::uint8_t> normalBones;
    std::vector<std::int32_t> normalFlags; // the flags of the normal's mesh texture
    std::vector<FloorCorner> corners;
    std::vector<FloorRun> runs;
    std::vector<FloorMesh> meshes;
};

// A channel fed by a bone controller.
struct FloorAdjustTarget {
    std::int32_t bone;
    std::int32_t channel;
    std::int32_t controller;
};

struct FrameFloor {
    // Animation, decoded once: entry ((blend x frames) + frame) x bones + bone.
    std::int32_t bones = 0;
    std::int32_t blends = 1;
    std::int32_t frames = 1;
    float fps = 0;
    std::vector<std::int32_t> parents;
    std::vector<Vec3> angles;       // rotation channels at the frame
    std::vector<Vec3> positionFrom; // position channels at the frame ...
    std::vector<Vec3> positionTo;   // ... and where they head for the next one
    std::int32_t motionType = 0;
    std::int32_t motionBone = 0;
    float blendFraction[2] = {0, 0};

    // Controllers: constant ones adjusted once; the mouth's every frame.
    float adjust[kMaxBoneControllers] = {};
    std::vector<std::int32_t> mouthControllers;
    std::vector<FloorAdjustTarget> targets;
    bool hasMouth = false;
    double mouthStart = 0;
    double mouthEnd = 0;
    double controllerStart[kMaxBoneControllers] = {};
    double controllerEnd[kMaxBoneControllers] = {};
    bool controllerRotation[kMaxBoneControllers] = {};

    // Drawing.
    std::vector<std::int32_t> chromeBones; // bones that chrome normals use, each once
    std::vector<FloorSubModel> subModels;
    Vec3 origin{};
    Vec3 instanceAngles{};
    CharacterPlacement placement{};
    float clearColour[3] = {0, 0, 0};

    // Per-frame state and working tables.
    float frame = 0;
    std::int32_t mouthSetting = 0;
    float channelAdjust[kMaxBones][6] = {};
    Quat rotation[4][kMaxBones];
    Vec3 position[4][kMaxBones];
    Matrix3x4 boneMatrix[kMaxBones];
    Vec3 boneLight[kMaxBones];
    Vec3 chromeS[kMaxBones];
    Vec3 chromeT[kMaxBones];
    Vec3 transformed[kMaxVertices];
    Vec3 light[kMaxNormals];
    std::int32_t chromeCoord[kMaxNormals][2];
};

// Takes the floor's data out of a loaded, shown character (after one scene frame has settled
// its sequence, blends and body). False when the character has no animation data to take.
bool BuildFrameFloor(ModelInstance& instance, FrameFloor& floor);

// What PutMouth and StepFrame do for the frame: the mouth setting and the frame position.
void FloorStep(FrameFloor& floor, float mouth, float seconds);
// Bone matrices of the current frame.
void FloorPose(FrameFloor& floor);
// The light direction and chrome axes of every bone, once per draw.
void FloorPrepareLighting(FrameFloor& floor);
// The lit normals, chrome coordinates and transformed vertices of one sub-model.
void FloorLightSubModel(FrameFloor& floor, const FloorSubModel& subModel);
// The whole frame into GL, as the scene frame draws it.
void FloorFrame(FrameFloor& floor);

// The largest difference between the floor's and the system's bone matrices, vertices and
// light values for the instance's current state (relative for values above 1), so that a
// floor that leaves out work shows as wrong. Draws one frame of each.
double FloorDeviation(ModelInstance& instance, FrameFloor& floor);
