/*
 * Assembles a helmeted character with a vest, in the order proportions, rig, skins, figure,
 * sequences, each step using the result of the one before. Its song has two blends that differ
 * only in the head's turn. The idle sequences that follow start from a fresh style, so nothing of
 * the song leaks into them.
 */
#include "tools/demo/character_builder.h"
#include "tools/demo/characters.h"
#include "tools/demo/motion.h"

namespace demo {

modelwriter::ModelDesc GuardModel() {
    Proportions body;
    body.pelvisZ = 39;
    body.spineZ = 46;
    body.chestZ = 52;
    body.neckZ = 58;
    body.headZ = 61.5;
    // Head, neck, shoulders and trunk are all raised by one unit from the defaults, so the mouth
    // stays 3.2 below the head's centre. The head radii are left at their defaults.
    body.headCentreZ = 67;
    body.mouthZ = 63.8;
    body.shoulderY = 8.8;
    body.shoulderZ = 56.5;
    body.elbowZ = 45;
    body.wristZ = 35.5;
    const Rig rig = BuildRig(body);
    modelwriter::ModelDesc model = NewCharacter("barney", rig, true);

    Wardrobe clothes;
    clothes.face = FaceFor(body, {225, 175, 140}, {170, 85, 75}, {80, 55, 40});
    clothes.face.stubble = true;
    clothes.faceSeed = 21;
    clothes.iris = {90, 60, 35};
    clothes.hair = {HairSkin({90, 60, 35}, 22)};
    clothes.torso = ClothSkin("uniform", {120, 160, 210}, 120, 90, ClothPattern::Pockets, 23);
    clothes.shirt = ShirtSkin({120, 160, 210}, {30, 40, 80});
    clothes.vest = ClothSkin("vest", {35, 45, 80}, 100, 70, ClothPattern::Plain, 24);
    clothes.legs = ClothSkin("trousers", {40, 50, 85}, 50, 90, ClothPattern::Plain, 25);
    clothes.shoes = ClothSkin("boots", {25, 25, 25}, 20, 20, ClothPattern::Plain, 26);
    clothes.helmet = ClothSkin("helmet", {70, 85, 110}, 64, 40, ClothPattern::Plain, 27);
    const FigureSkins skins = Dress(model, clothes);

    TorsoStyle torso;
    torso.depth = 10;
    torso.width = 15;
    // Needs the vest skin set above, as the helmet flag needs the helmet skin.
    torso.vest = true;
    HeadStyle head;
    // Still visible at the back: the hair reaches latitude 1.85, while the helmet ends at 1.35.
    head.hair = Hair::Full;
    head.helmet = true;
    head.noseSize = 1.15;
    AddFigure(model, rig, skins, torso, "head", {{"head_helmet", 0, head}});

    // The song with two blends: the head turned to either side; half way looks ahead.
    MotionStyle sing;
    sing.frames = 41;
    sing.fps = 12;
    sing.breath = 0.05;
    sing.bob = 0.5;
    sing.sway = 0.06;
    sing.nod = 0.1;
    sing.look = 0.05;
    sing.armLift[0] = 0.6;
    sing.armLift[1] = 1.0;
    // With the right arm at phase 0.5, the left arm is fully up from 0.1 to 0.35 of the loop,
    // starting just as the right begins to fall.
    sing.armPhase[0] = 0.25;
    // The order of the turns must match the blend range: -0.6 belongs to the start at -45 and 0.6
    // to the end at 45.
    auto song = MakeSequence("sing", sing, {-0.6, 0.6});
    song.blendType = {0x0020, 0};
    song.blendStart = {-45, 0};
    song.blendEnd = {45, 0};
    model.sequences.push_back(std::move(song));

    MotionStyle idle;
    model.sequences.push_back(MakeSequence("idle", idle));
    idle.lookBias = 0.35;
    // Carries on into the nod as well; 16 frames at the default 15 fps make one second.
    idle.frames = 16;
    model.sequences.push_back(MakeSequence("look", idle));
    idle.lookBias = 0;
    idle.nod = 0.15;
    model.sequences.push_back(MakeSequence("nod", idle));
    return model;
}

} // namespace demo
