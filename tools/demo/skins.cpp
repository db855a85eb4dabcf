/*
 * Paints each skin on a new canvas with a short ink list and hands it to ToTexture. A pixel is set
 * by an ink index and a shade, so light and dark come from offsets to kBaseShade and need no extra
 * inks. Details are laid over the background, which makes the order of the strokes matter.
 * Variation comes from seeds, and the functions share no changing state.
 */
#include "tools/demo/skins.h"

#include <cmath>

namespace demo {

namespace {
constexpr Ink kBlack{20, 18, 16};
constexpr Ink kWhite{235, 235, 230};
} // namespace

// Features are placed as fractions of the canvas, so eyeV and mouthV move the parts around them
// too. The default eyeV of 0.43 on 60 rows puts the eyes at 25.8.
modelwriter::TextureDesc FaceSkin(const FaceLook& look, std::uint32_t seed) {
    // Inks: 0 skin, 1 lips, 2 brows, 3 shadow.
    const Ink shadow{static_cast<std::uint8_t>(look.skin.r * 0.7),
                     static_cast<std::uint8_t>(look.skin.g * 0.6),
                     static_cast<std::uint8_t>(look.skin.b * 0.6)};
    Canvas c = NewCanvas(120, 60, {look.skin, look.lips, look.brows, shadow});
    Grain(c, seed, 2);
    const double w = c.width, h = c.height;
    const double eyeY = look.eyeV * h, mouthY = look.mouthV * h;
    // Eye sockets and brows, left and right of the front.
    for (double side : {-1.0, 1.0}) {
        // On 120 columns the eyes are centred at 53.4 and 66.6, on both sides of the front at 60.
        const double x = w * (0.5 + side * 0.055);
        FillEllipse(c, x, eyeY, w * 0.04, h * 0.05, 3, kBaseShade + 2);
        FillEllipse(c, x, eyeY - h * 0.075, w * 0.045, h * 0.018, 2, kBaseShade);
        if (look.wrinkles) {
            FillRect(c, static_cast<int>(x - w * 0.03), static_cast<int>(eyeY - h * 0.14),
                     static_cast<int>(x + w * 0.03), static_cast<int>(eyeY - h * 0.13), 3,
                     kBaseShade);
        }
    }
    // Nose shadow and the lips on both sides of the jaw line.
    FillEllipse(c, w * 0.5, (eyeY + mouthY) / 2 + h * 0.02, w * 0.018, h * 0.05, 3, kBaseShade + 4);
    FillEllipse(c, w * 0.5, mouthY - h * 0.012, w * 0.06, h * 0.02, 1, kBaseShade);
    FillEllipse(c, w * 0.5, mouthY + h * 0.018, w * 0.055, h * 0.024, 1, kBaseShade + 3);
    if (look.stubble) {
        for (int y = static_cast<int>(mouthY + h * 0.04); y < static_cast<int>(h * 0.95); ++y) {
            for (int x = static_cast<int>(w * 0.38); x < static_cast<int>(w * 0.62); ++x) {
                // A seed other than the one given to Grain, so the stubble has its own pattern.
                if (Noise(x, y, seed + 7, 3) == 0) {
                    Put(c, x, y, 3, kBaseShade - 4);
                }
            }
        }
    }
    return ToTexture(c, "face", 0);
}

modelwriter::TextureDesc EyeSkin(Ink iris) {
    Canvas c = NewCanvas(32, 16, {kWhite, iris, kBlack});
    // The iris must come before the pupil, which is painted over its middle.
    FillEllipse(c, 16, 8, 3.5, 4.5, 1, kBaseShade);
    FillEllipse(c, 16, 8, 1.6, 2.0, 2, kBaseShade);
    Put(c, 15, 6, 0, kShades - 1); // glint
    return ToTexture(c, "eye", 0);
}

modelwriter::TextureDesc MouthSkin() {
    Canvas c = NewCanvas(8, 8, {Ink{70, 12, 16}});
    return ToTexture(c, "mouth", 0x1);
}

modelwriter::TextureDesc HairSkin(Ink hair, std::uint32_t seed) {
    Canvas c = NewCanvas(60, 40, {hair});
    // Streaks run down the head: the shade varies along u, slowly along v.
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            // Integer division repeats the noise row six times, so rows 0 to 5 match and the
            // streaks look long.
            Put(c, x, y, 0, kBaseShade - 4 + Noise(x, y / 6, seed, 8));
        }
    }
    return ToTexture(c, "hair", 0);
}

modelwriter::TextureDesc ChromeSkin() {
    // Sky above, a bright horizon, dark ground below, as a reflection shows them.
    Canvas c = NewCanvas(64, 64, {Ink{150, 170, 200}, Ink{90, 80, 70}});
    for (int y = 0; y < c.height; ++y) {
        const int ink = y < 34 ? 0 : 1;
        // Before noise, the sky brightens from 12 at the top to 30 at row 33, then the ground
        // falls from 24 at row 34 to 10 at row 63.
        const int shade = y < 34 ? 12 + y * 19 / 34 : 24 - (y - 34) / 2;
        for (int x = 0; x < c.width; ++x) {
            Put(c, x, y, ink, shade + Noise(x / 8, y, 5, 1));
        }
    }
    return ToTexture(c, "chrome", 0x2);
}

modelwriter::TextureDesc HandSkin(Ink skin) {
    Canvas c = NewCanvas(24, 24, {skin});
    Grain(c, 11, 2);
    // Draws four short dark lines, at columns 4, 9, 14 and 19.
    for (int x = 4; x < 24; x += 5) {
        FillRect(c, x, 6, x + 1, 10, 0, kBaseShade - 4);
    }
    return ToTexture(c, "hand", 0);
}

modelwriter::TextureDesc ClothSkin(const char* name, Ink cloth, int width, int height,
                                   ClothPattern pattern, std::uint32_t seed) {
    Canvas c = NewCanvas(width, height, {cloth, kBlack});
    Grain(c, seed, 2);
    switch (pattern) {
    case ClothPattern::Plain:
        break;
    case ClothPattern::Folds:
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The inner sine shifts the wave sideways from row to row, so the folds waver as
                // they run down. Shades stay between 4 below and 2 above the base.
                const double fold = std::sin(x * 0.21 + std::sin(y * 0.05) * 2.0);
                Put(c, x, y, 0, kBaseShade + static_cast<int>(fold * 3.0) - 1);
            }
        }
        break;
    case ClothPattern::Pinstripe:
        for (int x = 3; x < width; x += 9) {
            FillRect(c, x, 0, x + 1, height, 0, kBaseShade + 6);
        }
        break;
    case ClothPattern::Pockets:
        for (double u : {0.3, 0.7}) {
            const int x = static_cast<int>(width * u);
            // For a width of 100 the first pocket line runs from 25 to 35. Multiplying the height
            // by 6 before dividing matters, as 6 / 10 alone is 0 in integers.
            FillRect(c, x - width / 20, height * 6 / 10, x + width / 20, height * 6 / 10 + 2, 1,
                     kBaseShade);
        }
        break;
    }
    return ToTexture(c, name, 0);
}

modelwriter::TextureDesc ShirtSkin(Ink shirt, Ink tie) {
    Canvas c = NewCanvas(40, 50, {shirt, tie});
    Grain(c, 3, 2);
    // Equal inks in all three channels mean that there is no tie.
    if (tie.r != shirt.r || tie.g != shirt.g || tie.b != shirt.b) {
        FillRect(c, 16, 0, 24, 6, 1, kBaseShade); // knot
        for (int y = 6; y < 50; ++y) {            // blade, widening downwards
            // The half width grows from 3 at row 6 to 6 at row 49. Each eighth row is three shades
            // darker, which gives the tie cross stripes.
            const int half = 3 + y / 14;
            FillRect(c, 20 - half, y, 20 + half, y + 1, 1, kBaseShade - (y % 8 == 0 ? 3 : 0));
        }
    }
    return ToTexture(c, "shirt", 0);
}

} // namespace demo
