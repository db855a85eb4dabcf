#include "tools/demo/characters.h"
#include "tools/demo/figure.h"
#include "tools/demo/motion.h"
#include "tools/demo/rig.h"
#include "tools/demo/skins.h"

namespace demo {

modelwriter::ModelDesc ScientistModel() {
    const Rig rig = BuildRig(Proportions{});
    modelwriter::ModelDesc model;
    model.name = "scientist";
    model.bones = rig.bones;
    AddControllers(model, true);
    model.texturesInCompanion = true;

    FaceLook face;
    face.skin = {232, 190, 160};
    face.lips = {180, 90, 85};
    face.brows = {110, 100, 95};
    face.eyeV = HeadLatitude(rig.body, rig.body.headCentreZ + 1.3) / 3.14159265358979;
    face.mouthV = HeadLatitude(rig.body, rig.body.mouthZ) / 3.14159265358979;
    face.wrinkles = true;
    model.textures = {
        FaceSkin(face, 1),
        EyeSkin({70, 100, 140}),
        MouthSkin(),
        HairSkin({150, 150, 150}, 2),
        HairSkin({50, 40, 35}, 3),
        HairSkin({240, 240, 235}, 4),
        HairSkin({170, 90, 40}, 5),
        HandSkin(face.skin),
        ClothSkin("labcoat", {238, 238, 232}, 300, 100, ClothPattern::Folds, 6),
        ShirtSkin({170, 195, 225}, {150, 30, 35}),
        ClothSkin("trousers", {95, 95, 100}, 60, 90, ClothPattern::Plain, 7),
        ClothSkin("shoes", {80, 50, 30}, 20, 20, ClothPattern::Plain, 8),
        ChromeSkin(),
    };
    FigureSkins skins;
    skins.face = 0;
    skins.eye = 1;
    skins.mouth = 2;
    skins.hair = 3;
    skins.hand = 7;
    skins.torso = skins.sleeve = 8;
    skins.shirt = 9;
    skins.legs = 10;
    skins.shoes = 11;
    skins.chrome = 12;

    TorsoStyle coat;
    coat.hemZ = 22;
    model.bodyParts.push_back({"body", 1, {BuildBody(rig, skins, coat, model.textures)}});

    struct HeadChoice {
        const char* name;
        int hairSkin;
        HeadStyle style;
    };
    const HeadChoice heads[4] = {
        {"head_fringe", 3, {Hair::Fringe, true, false, false, 1.0}},
        {"head_dark", 4, {Hair::Full, true, false, false, 0.9}},
        {"head_wild", 5, {Hair::Wild, true, false, true, 1.25}},
        {"head_ginger", 6, {Hair::Bald, true, false, true, 1.1}},
    };
    modelwriter::BodyPartDesc headPart{"heads", 1, {}};
    for (const HeadChoice& h : heads) {
        FigureSkins s = skins;
        s.hair = h.hairSkin;
        headPart.subModels.push_back(BuildHead(h.name, rig, s, h.style, model.textures));
    }
    model.bodyParts.push_back(std::move(headPart));

    // Thirteen short idles and variants before the song.
    struct Variant {
        const char* label;
        MotionStyle style;
    };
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
