/*
 * Lays out the skeleton from a set of proportions and attaches the controllers that turn neck and
 * jaw. BuildRig lists the joints in model space and stores each bone relative to its parent,
 * keeping the absolute origins as well for placing shapes. AddControllers works on a model whose
 * bones are already filled in, in the order of the Bone enum.
 */
#include "tools/demo/rig.h"

namespace demo {

namespace {

// Indices into a bone's six channels: three positions, then rotations about x, y and z.
constexpr int kChannelRotY = 4;
constexpr int kChannelRotZ = 5;

} // namespace

Rig BuildRig(const Proportions& b) {
    Rig rig;
    rig.body = b;
    struct Joint {
        const char* name;
        int parent;
        Float3 at;
    };
    // Narrowing a double to float is not allowed inside braces, so the table needs an explicit
    // cast.
    const auto f = [](double v) { return static_cast<float>(v); };
    // The jaw's hinge lies behind the head's centre, about -1.4 by default, so the chin swings
    // down when it turns.
    const float jawX = f(-0.35 * b.headRadiusX);
    // Rows must follow the Bone enum, since the position in the table is the bone's index. A
    // parent must come before its children.
    const Joint joints[kBoneCount] = {
        {"pelvis", -1, {0, 0, f(b.pelvisZ)}},
        {"spine", kPelvis, {0, 0, f(b.spineZ)}},
        {"chest", kSpine, {0, 0, f(b.chestZ)}},
        {"neck", kChest, {0, 0, f(b.neckZ)}},
        {"head", kNeck, {0, 0, f(b.headZ)}},
        {"jaw", kHead, {jawX, 0, f(b.mouthZ + 0.8)}},
        {"arm_l", kChest, {0, f(b.shoulderY), f(b.shoulderZ)}},
        {"forearm_l", kLeftUpperArm, {0, f(b.shoulderY + 0.8), f(b.elbowZ)}},
        {"hand_l", kLeftForearm, {0.4f, f(b.shoulderY + 1.2), f(b.wristZ)}},
        {"arm_r", kChest, {0, f(-b.shoulderY), f(b.shoulderZ)}},
        {"forearm_r", kRightUpperArm, {0, f(-b.shoulderY - 0.8), f(b.elbowZ)}},
        {"hand_r", kRightForearm, {0.4f, f(-b.shoulderY - 1.2), f(b.wristZ)}},
        {"thigh_l", kPelvis, {0, f(b.hipY), f(b.pelvisZ - 1.5)}},
        {"calf_l", kLeftThigh, {0, f(b.hipY), f(b.kneeZ)}},
        {"thigh_r", kPelvis, {0, f(-b.hipY), f(b.pelvisZ - 1.5)}},
        {"calf_r", kRightThigh, {0, f(-b.hipY), f(b.kneeZ)}},
    };
    for (const Joint& j : joints) {
        modelwriter::BoneDesc bone;
        bone.name = j.name;
        bone.parent = j.parent;
        // Plain subtraction is enough because no bone is rotated at rest. By default the spine
        // gets 45 - 38 = 7 above the pelvis; the root has no parent and keeps its own position.
        const Float3 p = j.parent < 0 ? Float3{} : rig.origins[static_cast<std::size_t>(j.parent)];
        bone.defaults = {j.at.x - p.x, j.at.y - p.y, j.at.z - p.z, 0, 0, 0};
        // MakeSequence divides by these same constants, so both sides must change together.
        bone.scales = {kPositionScale, kPositionScale, kPositionScale,
                       kRotationScale, kRotationScale, kRotationScale};
        rig.bones.push_back(bone);
        rig.origins.push_back(j.at);
    }
    return rig;
}

void AddControllers(modelwriter::ModelDesc& model, bool lookController) {
    if (lookController) {
        // The size before the push is the index of the new record, which the bone's channel then
        // refers to.
        const auto index = static_cast<std::int32_t>(model.controllers.size());
        model.controllers.push_back({kNeck, 0x0020, -30, 30, 0});
        model.bones[kNeck].controllers[kChannelRotZ] = index;
    }
    const auto mouth = static_cast<std::int32_t>(model.controllers.size());
    model.controllers.push_back({kJaw, 0x0010, 0, 30, 4});
    model.bones[kJaw].controllers[kChannelRotY] = mouth;
}

} // namespace demo
