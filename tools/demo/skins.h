#pragma once
// The characters' skins, painted from a few parameters each.

#include <cstdint>

#include "tools/demo/paint.h"
#include "tools/modelwriter/model_writer.h"

namespace demo {

// Face of a head ellipsoid: u runs once round the head with the front at u = 0.5, v from the
// crown (0) to the chin (1). eyeV and mouthV are the heights of the eyes and of the lip line.
struct FaceLook {
    Ink skin, lips, brows;
    double eyeV = 0.43, mouthV = 0.69;
    bool stubble = false;
    bool wrinkles = false;
};
modelwriter::TextureDesc FaceSkin(const FaceLook& look, std::uint32_t seed);

// Eyeball with the iris at u = 0.5, v = 0.5 (the front).
modelwriter::TextureDesc EyeSkin(Ink iris);
// The inside of the mouth, flat shaded so that it stays dark whichever way it faces.
modelwriter::TextureDesc MouthSkin();
modelwriter::TextureDesc HairSkin(Ink hair, std::uint32_t seed);
// Mirror-like metal, drawn with reflection coordinates.
modelwriter::TextureDesc ChromeSkin();
modelwriter::TextureDesc HandSkin(Ink skin);

enum class ClothPattern { Plain, Folds, Pinstripe, Pockets };
modelwriter::TextureDesc ClothSkin(const char* name, Ink cloth, int width, int height,
                                   ClothPattern pattern, std::uint32_t seed);
// Shirt front with a tie down the middle (tie ink = shirt ink for none).
modelwriter::TextureDesc ShirtSkin(Ink shirt, Ink tie);

} // namespace demo
