#pragma once
// The parts every character is made of: a body (torso, clothes, arms, legs) and a head (face,
// eyes, nose, ears, a jaw that opens onto a dark mouth, hair or helmet, optional glasses).

#include <vector>

#include "tools/demo/rig.h"
#include "tools/demo/shapes.h"
#include "tools/modelwriter/model_writer.h"

namespace demo {

// Indices into the character's textures; -1 where a part is not worn.
struct FigureSkins {
    int face = -1, eye = -1, mouth = -1, hair = -1, hand = -1;
    int shirt = -1, torso = -1, sleeve = -1, legs = -1, shoes = -1;
    int chrome = -1, helmet = -1, vest = -1;
};

enum class Hair { Bald, Fringe, Full, Wild, Slick };

struct HeadStyle {
    Hair hair = Hair::Full;
    bool glasses = false;
    bool helmet = false;
    bool moustache = false;
    double noseSize = 1.0;
};

struct TorsoStyle {
    double depth = 9, width = 14; // chest, front to back and side to side
    double hemZ = 0;              // a coat's lower edge; 0 for none
    bool vest = false;
};

std::vector<Skin> SkinSizes(const std::vector<modelwriter::TextureDesc>& textures);

modelwriter::SubModelDesc BuildBody(const Rig& rig, const FigureSkins& skins,
                                    const TorsoStyle& torso,
                                    const std::vector<modelwriter::TextureDesc>& textures);
modelwriter::SubModelDesc BuildHead(const char* name, const Rig& rig, const FigureSkins& skins,
                                    const HeadStyle& style,
                                    const std::vector<modelwriter::TextureDesc>& textures);

// The eyes' height above the centre of the head.
inline constexpr double kEyeRise = 1.3;

// The latitude (0 top .. pi bottom) of the head ellipsoid at height z.
double HeadLatitude(const Proportions& body, double z);

} // namespace demo
