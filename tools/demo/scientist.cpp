/*
 * Assembles one complete character: a rig and a model started from it, then the clothes and skins,
 * the meshes, and last the animation sequences. The same rig goes to the character, the face and
 * the figure, so they agree on the body's proportions. Dress must run before AddFigure, which
 * takes the skin set that Dress returns.
 */
#include "tools/demo/character_builder.h"
#include "tools/demo/characters.h"
#include "tools/demo/motion.h"

namespace demo {

modelwriter::ModelDesc ScientistModel() {
    const Rig rig = BuildRig(Proportions{});
    modelwriter::ModelDesc model = NewCharacter("scientist", rig, true);
    model.texturesInCompanion = true;

    Wardrobe clothes;
    clothes.face = FaceFor(rig.body, {232, 190, 160}, {180, 90, 85}, {110, 100, 95});
    clothes.face.wrinkles = true;
    // The seeds given in this function run from 1 to 8 without a repeat, so no two of these skins
    // ask for the same noise.
    clothes.faceSeed = 1;
    clothes.iris = {70, 100, 140};
    clothes.hair = {
        HairSkin({150, 150, 150}, 2),
        HairSkin({50, 40, 35}, 3),
        HairSkin({240, 240, 235}, 4),
        HairSkin({170, 90, 40}, 5),
    };
    clothes.torso = ClothSkin("labcoat", {238, 238, 232}, 300, 100, ClothPattern::Folds, 6);
    // The second ink differs from the first, so ShirtSkin paints a tie.
    clothes.shirt = ShirtSkin({170, 195, 225}, {150, 30, 35});
    clothes.legs = ClothSkin("trousers", {95, 95, 100}, 60, 90, ClothPattern::Plain, 7);
    clothes.shoes = ClothSkin("shoes", {80, 50, 30}, 20, 20, ClothPattern::Plain, 8);
    clothes.chrome = true;
    const FigureSkins skins = Dress(model, clothes);

    // A white lab coat down to the knees; four heads, each with its own hair, all in glasses.
    TorsoStyle coat;
    coat.hemZ = 22;
    AddFigure(model, rig, skins, coat, "heads",
              {
                  {"head_fringe", 0, {Hair::Fringe, true, false, false, 1.0}},
                  {"head_dark", 1, {Hair::Full, true, false, false, 0.9}},
                  {"head_wild", 2, {Hair::Wild, true, false, true, 1.25}},
                  {"head_ginger", 3, {Hair::Bald, true, false, true, 1.1}},
              });

    // Thirteen short idles and variants before the song.
    struct Variant {
        const char* label;
        MotionStyle style;
    };
    // Styles are set by position below, so a label inserted in the middle would shift them:
    // variants[7] is "wave" and variants[12] is "stand". The count 13 must also match the label
    // array and the loop. variants[0] keeps the default style.
    std::vector<Variant> variants(13);
    const char* labels[13] = {"idle", "idle2", "idle3", "look_left", "look_right", "nod",  "shrug",
                              "wave", "think", "point", "fidget",    "breathe",    "stand"};
    for (int i = 0; i < 13; ++i) {
        variants[static_cast<std::size_t>(i)].label = labels[i];
    }
    variants[1].style.frames = 21;
    variants[1].style.look = 0.3;
    variants[2].style.frames = 2;
    variants[3].style.lookBias = 0.4;
    variants[4].style.lookBias = -0.4;
    variants[5].style.nod = 0.15;
    variants[6].style.armLift[0] = variants[6].style.armLift[1] = 0.4;
    variants[7].style.armLift[1] = 0.8;
    variants[8].style.lookBias = 0.2;
    variants[8].style.nod = 0.1;
    variants[9].style.armLift[0] = 0.7;
    variants[10].style.sway = 0.08;
    variants[11].style.breath = 0.08;
    variants[12].style.frames = 1;
    for (const Variant& v : variants) {
        model.sequences.push_back(MakeSequence(v.label, v.style));
    }

    MotionStyle sing;
    // 61 frames at 15 a second last about four seconds.
    sing.frames = 61;
    sing.fps = 15;
    sing.breath = 0.05;
    sing.bob = 0.4;
    sing.sway = 0.05;
    sing.nod = 0.08;
    sing.look = 0.15;
    sing.armLift[0] = sing.armLift[1] = 0.9;
    model.sequences.push_back(MakeSequence("sing", sing));
    return model;
}

} // namespace demo
