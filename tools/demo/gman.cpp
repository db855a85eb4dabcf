/*
 * Assembles a tall character in a pinstripe suit: proportions first, then the rig, the skins, the
 * figure and its sequences. The order matters, because the rig is built from the proportions as
 * they stand and the figure needs the skin indices that Dress returns. Idle sequences stay in the
 * default group while both songs go to group 1.
 */
#include "tools/demo/character_builder.h"
#include "tools/demo/characters.h"
#include "tools/demo/motion.h"

namespace demo {

modelwriter::ModelDesc GmanModel() {
    Proportions body;
    body.pelvisZ = 39.5;
    body.spineZ = 46.5;
    body.chestZ = 52.5;
    body.neckZ = 58.5;
    body.headZ = 62;
    body.headCentreZ = 67.6;
    body.headRadiusX = 3.9;
    body.headRadiusY = 3.6;
    body.headRadiusZ = 5.4;
    body.mouthZ = 64.4;
    body.shoulderY = 7.8;
    body.shoulderZ = 57;
    body.elbowZ = 45.5;
    body.wristZ = 35.5;
    const Rig rig = BuildRig(body);
    modelwriter::ModelDesc model = NewCharacter("gman", rig, false);
    // The songs below use group 1, counted from 0, so the model needs two groups.
    model.sequenceGroupCount = 2;

    Wardrobe clothes;
    clothes.face = FaceFor(body, {215, 180, 160}, {150, 95, 90}, {60, 45, 35});
    clothes.face.wrinkles = true;
    clothes.faceSeed = 31;
    clothes.iris = {60, 110, 70};
    clothes.hair = {HairSkin({65, 45, 30}, 32)};
    clothes.torso = ClothSkin("suit", {45, 48, 55}, 270, 130, ClothPattern::Pinstripe, 33);
    clothes.shirt = ShirtSkin({235, 235, 230}, {40, 30, 50});
    clothes.legs = ClothSkin("suit_trousers", {45, 48, 55}, 50, 90, ClothPattern::Pinstripe, 34);
    clothes.shoes = ClothSkin("shoes", {15, 15, 15}, 20, 20, ClothPattern::Plain, 35);
    const FigureSkins skins = Dress(model, clothes);

    TorsoStyle torso;
    torso.depth = 8;
    torso.width = 13;
    HeadStyle head;
    head.hair = Hair::Slick;
    head.noseSize = 1.2;
    AddFigure(model, rig, skins, torso, "head", {{"head_slick", 0, head}});

    // Five quiet idles in the main file, the two songs in the group companion.
    MotionStyle idle;
    idle.sway = 0.02;
    model.sequences.push_back(MakeSequence("idle", idle));
    // A positive turn is towards the character's left, +y; 0.3 radians is about 17 degrees.
    idle.lookBias = 0.3;
    model.sequences.push_back(MakeSequence("look_left", idle));
    idle.lookBias = -0.3;
    model.sequences.push_back(MakeSequence("look_right", idle));
    idle.lookBias = 0;
    idle.nod = 0.12;
    idle.frames = 11;
    model.sequences.push_back(MakeSequence("nod", idle));
    idle.armLift[1] = 0.5;
    model.sequences.push_back(MakeSequence("gesture", idle));

    MotionStyle sing;
    sing.frames = 49;
    sing.fps = 12;
    sing.breath = 0.04;
    sing.bob = 0.3;
    sing.sway = 0.04;
    sing.nod = 0.07;
    sing.look = 0.12;
    // The default phases 0 and 0.5 stay in place, so the arms rise by turns, the right one higher.
    sing.armLift[0] = 0.5;
    sing.armLift[1] = 0.8;
    for (const char* label : {"sing", "sing_slow"}) {
        auto seq = MakeSequence(label, sing);
        seq.group = 1;
        model.sequences.push_back(std::move(seq));
        // Takes effect on the next pass only: both songs have the same poses, but their 48 steps
        // last 4 seconds at 12 fps and 6 seconds at 8.
        sing.fps = 8;
    }
    return model;
}

} // namespace demo
