#pragma once
// The steps every character is built by: a face painted to fit its head, its skins put into the
// texture list in one fixed order, and the body and head parts assembled on its rig.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "tools/demo/figure.h"
#include "tools/demo/rig.h"
#include "tools/demo/skins.h"
#include "tools/modelwriter/model_writer.h"

namespace demo {

// A model with the rig's bones and the jaw (and, with `lookController`, the neck) controllers.
modelwriter::ModelDesc NewCharacter(const char* name, const Rig& rig, bool lookController);

// A face whose painted eyes and lip line sit where the head's proportions put the eyeballs and
// the jaw's parting.
FaceLook FaceFor(const Proportions& body, Ink skin, Ink lips, Ink brows);

// The skins a character wears. Eyes, mouth and hands follow from the face and the iris; the
// chrome is added for glasses.
struct Wardrobe {
    FaceLook face;
    std::uint32_t faceSeed = 0;
    Ink iris;
    std::vector<modelwriter::TextureDesc> hair; // every head's choice; the first is the default
    modelwriter::TextureDesc torso;             // the sleeves too
    modelwriter::TextureDesc shirt;
    std::optional<modelwriter::TextureDesc> vest;
    modelwriter::TextureDesc legs;
    modelwriter::TextureDesc shoes;
    std::optional<modelwriter::TextureDesc> helmet;
    bool chrome = false;
};

// Puts the wardrobe into the model's textures in the order face, eyes, mouth, every hair,
// hands, torso, shirt, vest, legs, shoes, helmet, chrome (the parts not worn left out), and
// says where each part's skin stands.
FigureSkins Dress(modelwriter::ModelDesc& model, const Wardrobe& wardrobe);

// One head of a character's head part; `hair` picks one of the wardrobe's hair skins.
struct HeadChoice {
    const char* name;
    int hair;
    HeadStyle style;
};

// Adds the body part "body", then the head part `headPart` with one sub-model for each head.
void AddFigure(modelwriter::ModelDesc& model, const Rig& rig, const FigureSkins& skins,
               const TorsoStyle& torso, const char* headPart,
               std::initializer_list<HeadChoice> heads);

} // namespace demo
