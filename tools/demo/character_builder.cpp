/*
 * Assembles a character in steps that share one model description. NewCharacter starts it with the
 * rig's bones and controllers, Dress appends the skins and returns their indices, and AddFigure
 * builds the body and head parts from those indices and the texture list, so it has to run after
 * Dress. FaceFor touches no model: its result is a face for the wardrobe handed to Dress.
 */
#include "tools/demo/character_builder.h"

#include <utility>

namespace demo {

namespace {

// A face skin's v runs from the crown (0) to the chin (1): the head's latitude over this.
constexpr double kCrownToChin = 3.14159265358979;

int Append(modelwriter::ModelDesc& model, modelwriter::TextureDesc texture) {
    model.textures.push_back(std::move(texture));
    return static_cast<int>(model.textures.size()) - 1;
}

} // namespace

modelwriter::ModelDesc NewCharacter(const char* name, const Rig& rig, bool lookController) {
    modelwriter::ModelDesc model;
    model.name = name;
    model.bones = rig.bones;
    AddControllers(model, lookController);
    return model;
}

FaceLook FaceFor(const Proportions& body, Ink skin, Ink lips, Ink brows) {
    FaceLook face;
    face.skin = skin;
    face.lips = lips;
    face.brows = brows;
    face.eyeV = HeadLatitude(body, body.headCentreZ + kEyeRise) / kCrownToChin;
    face.mouthV = HeadLatitude(body, body.mouthZ) / kCrownToChin;
    return face;
}

FigureSkins Dress(modelwriter::ModelDesc& model, const Wardrobe& w) {
    FigureSkins skins;
    skins.face = Append(model, FaceSkin(w.face, w.faceSeed));
    skins.eye = Append(model, EyeSkin(w.iris));
    skins.mouth = Append(model, MouthSkin());
    // Taken before the hairs go in, this is the index of the first one: 3 in a model that had no
    // textures, after face, eye and mouth.
    skins.hair = static_cast<int>(model.textures.size());
    model.textures.insert(model.textures.end(), w.hair.begin(), w.hair.end());
    skins.hand = Append(model, HandSkin(w.face.skin));
    skins.torso = skins.sleeve = Append(model, w.torso);
    skins.shirt = Append(model, w.shirt);
    if (w.vest) {
        skins.vest = Append(model, *w.vest);
    }
    skins.legs = Append(model, w.legs);
    skins.shoes = Append(model, w.shoes);
    if (w.helmet) {
        skins.helmet = Append(model, *w.helmet);
    }
    if (w.chrome) {
        skins.chrome = Append(model, ChromeSkin());
    }
    return skins;
}

void AddFigure(modelwriter::ModelDesc& model, const Rig& rig, const FigureSkins& skins,
               const TorsoStyle& torso, const char* headPart,
               std::initializer_list<HeadChoice> heads) {
    model.bodyParts.push_back({"body", 1, {BuildBody(rig, skins, torso, model.textures)}});
    modelwriter::BodyPartDesc part{headPart, 1, {}};
    for (const HeadChoice& head : heads) {
        // A copy for each head keeps the offset counted from the first hair: with the first at 3,
        // a choice of 2 wears texture 5, whatever the heads before it chose.
        FigureSkins worn = skins;
        worn.hair = skins.hair + head.hair;
        part.subModels.push_back(BuildHead(head.name, rig, worn, head.style, model.textures));
    }
    model.bodyParts.push_back(std::move(part));
}

} // namespace demo
