#include "tools/demo/characters.h"
#include "tools/demo/figure.h"
#include "tools/demo/motion.h"
#include "tools/demo/rig.h"
#include "tools/demo/skins.h"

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
    modelwriter::ModelDesc model;
    model.name = "gman";
    model.bones = rig.bones;
    AddControllers(model, false);
    model.sequenceGroupCount = 2;

    FaceLook face;
    face.skin = {215, 180, 160};
    face.lips = {150, 95, 90};
    face.brows = {60, 45, 35};
    face.eyeV = HeadLatitude(rig.body, body.headCentreZ + 1.3) / 3.14159265358979;
    face.mouthV = HeadLatitude(rig.body, body.mouthZ) / 3.14159265358979;
    face.wrinkles = true;
    model.textures = {
        FaceSkin(face, 31),
        EyeSkin({60, 110, 70}),
        MouthSkin(),
        HairSkin({65, 45, 30}, 32),
        HandSkin(face.skin),
        ClothSkin("suit", {45, 48, 55}, 270, 130, ClothPattern::Pinstripe, 33),
        ShirtSkin({235, 235, 230}, {40, 30, 50}),
        ClothSkin("suit_trousers", {45, 48, 55}, 50, 90, ClothPattern::Pinstripe, 34),
        ClothSkin("shoes", {15, 15, 15}, 20, 20, ClothPattern::Plain, 35),
    };
    FigureSkins skins;
    skins.face = 0;
    skins.eye = 1;
    skins.mouth = 2;
    skins.hair = 3;
    skins.hand = 4;
    skins.torso = skins.sleeve = 5;
    skins.shirt = 6;
    skins.legs = 7;
    skins.shoes = 8;

    TorsoStyle torso;
    torso.depth = 8;
    torso.width = 13;
    model.bodyParts.push_back({"body", 1, {BuildBody(rig, skins, torso, model.textures)}});
    HeadStyle head;
    head.hair = Hair::Slick;
    head.noseSize = 1.2;
    model.bodyParts.push_back(
        {"head", 1, {BuildHead("head_slick", rig, skins, head, model.textures)}});

    // Five quiet idles in the main file, the two songs in the group companion.
    MotionStyle idle;
    idle.sway = 0.02;
    model.sequences.push_back(MakeSequence("idle", idle));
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
    sing.armLift[0] = 0.5;
    sing.armLift[1] = 0.8;
    for (const char* label : {"sing", "sing_slow"}) {
        auto seq = MakeSequence(label, sing);
        seq.group = 1;
        model.sequences.push_back(std::move(seq));
        sing.fps = 8;
    }
    return model;
}

} // namespace demo
