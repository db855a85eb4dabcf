/*
 * Builds a character's body and head as two submodels by adding simple solids to a SubModelBuilder
 * and closing each with Finish. Every shape is placed in model space at the rest pose and tied to
 * one bone, so the positions come from the rig's proportions and joint origins. The torso pieces
 * overlap a little where two bones meet, which keeps the seams covered. Skin indices and the
 * texture list must belong to the same character. A style flag such as vest, helmet or glasses
 * needs the matching skin index to be set, because the index is used as it stands.
 */
#include "tools/demo/figure.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

Float3 At(double x, double y, double z) {
    return Float3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

} // namespace

// Keeps the order of the textures, so an index from FigureSkins picks the same entry in both
// lists.
std::vector<Skin> SkinSizes(const std::vector<modelwriter::TextureDesc>& textures) {
    std::vector<Skin> sizes;
    for (const auto& t : textures) {
        sizes.push_back({t.width, t.height});
    }
    return sizes;
}

double HeadLatitude(const Proportions& b, double z) {
    // The clamp keeps acos in its domain: a height above the head gives 0 and one below gives pi,
    // instead of NaN. With the default proportions the lip line gives (62.8 - 66) / 5.3 = -0.604,
    // a latitude of about 2.22.
    return std::acos(std::clamp((z - b.headCentreZ) / b.headRadiusZ, -1.0, 1.0));
}

modelwriter::SubModelDesc BuildBody(const Rig& rig, const FigureSkins& s, const TorsoStyle& t,
                                    const std::vector<modelwriter::TextureDesc>& textures) {
    const Proportions& b = rig.body;
    SubModelBuilder m;
    // The character faces +x, so depth becomes the x radius and width the y radius.
    const double rx = t.depth / 2, ry = t.width / 2;

    // Torso: chest with rounded shoulders, belly, hips.
    m.Tube(kChest, s.torso, At(0, 0, b.spineZ + 1), At(0, 0, b.shoulderZ), rx, ry, 1.0, 16, false,
           {0, 0.1, 1, 0.55});
    m.Ellipsoid(kChest, s.torso, At(0, 0, b.shoulderZ), At(rx, ry, 2.6), 0, kPi / 2, -kPi, kPi, 3,
                16, {0, 0, 1, 0.1});
    // Reaches half a unit past the chest tube's lower end at spineZ + 1, so no gap shows when
    // spine and chest lean apart.
    m.Tube(kSpine, s.torso, At(0, 0, b.pelvisZ), At(0, 0, b.spineZ + 1.5), rx * 0.92, ry * 0.9,
           1.05, 16, false, {0, 0.55, 1, 0.8});
    // With a coat the hips wear the torso skin and continue the cloth; without one they belong to
    // the trousers.
    m.Tube(kPelvis, t.hemZ > 0 ? s.torso : s.legs, At(0, 0, b.pelvisZ - 4),
           At(0, 0, b.pelvisZ + 0.5), rx * 0.9, ry * 0.85, 1.0, 14, true, {0, 0.8, 1, 1});
    if (t.hemZ > 0) {
        // A coat's skirt, open at the hem.
        m.Tube(kPelvis, s.torso, At(0, 0, t.hemZ), At(0, 0, b.pelvisZ - 3), rx * 1.05, ry * 0.98,
               0.95, 16, false, {0, 0.8, 1, 1});
    }
    if (t.vest) {
        // The vest stands 0.45 proud at front and back but is one unit narrower on each side, so
        // its flanks sink into the chest. A torso 10 deep and 15 wide has radii 5 and 7.5, and its
        // vest 5.45 and 6.5.
        m.Tube(kChest, s.vest, At(0.1, 0, b.spineZ + 0.5), At(0.1, 0, b.shoulderZ - 1.5), rx + 0.45,
               ry - 1.0, 1.0, 16, false);
    }
    // Shirt front and collar round the neck.
    m.Box(kChest, s.shirt, At(rx - 0.5, -1.7, b.shoulderZ - 9),
          At(rx + 0.12, 1.7, b.shoulderZ + 1.2));
    m.Tube(kChest, s.shirt, At(0, 0, b.shoulderZ + 0.6), At(0, 0, b.shoulderZ + 2.4), 2.5, 2.5, 0.9,
           12, false, {0, 0, 1, 0.15});
    m.Tube(kNeck, s.face, At(-0.2, 0, b.neckZ - 1.5), At(-0.2, 0, b.headZ + 2), 2.2, 2.2, 0.95, 10,
           false, {0, 0.92, 1, 1});

    // Arms and hands, legs and shoes, both sides.
    for (int side = 0; side < 2; ++side) {
        // The left side is +y. Limb positions come from the rig's joint origins, which already
        // carry the sign; only the shoes need it here.
        const double y = side == 0 ? 1 : -1;
        const int upper = side == 0 ? kLeftUpperArm : kRightUpperArm;
        const int fore = side == 0 ? kLeftForearm : kRightForearm;
        const int hand = side == 0 ? kLeftHand : kRightHand;
        const int thigh = side == 0 ? kLeftThigh : kRightThigh;
        const int calf = side == 0 ? kLeftCalf : kRightCalf;
        const Float3 shoulder = rig.origins[static_cast<std::size_t>(upper)];
        const Float3 elbow = rig.origins[static_cast<std::size_t>(fore)];
        const Float3 wrist = rig.origins[static_cast<std::size_t>(hand)];
        // A ball of the sleeve's own radius rounds off the shoulder, where the arm turns against
        // the chest.
        m.Ellipsoid(upper, s.sleeve, shoulder, At(1.8, 1.8, 1.8), 0, kPi, -kPi, kPi, 4, 8);
        m.Tube(upper, s.sleeve, shoulder, elbow, 1.8, 1.8, 0.85, 8, false);
        m.Tube(fore, s.sleeve, elbow, wrist, 1.55, 1.55, 0.8, 8, true);
        // The centre lies one z radius below the wrist, so the top of the hand just touches the
        // joint.
        m.Ellipsoid(hand, s.hand, At(wrist.x, wrist.y, wrist.z - 1.9), At(1.1, 0.6, 1.9), 0, kPi,
                    -kPi, kPi, 4, 8);
        m.Ellipsoid(hand, s.hand, At(wrist.x + 0.9, wrist.y, wrist.z - 1.0), At(0.4, 0.4, 0.9), 0,
                    kPi, -kPi, kPi, 3, 6);
        const Float3 hip = rig.origins[static_cast<std::size_t>(thigh)];
        const Float3 knee = rig.origins[static_cast<std::size_t>(calf)];
        m.Tube(thigh, s.legs, hip, knee, 2.5, 2.5, 0.8, 8, false);
        // Stops at z 2.5, just inside the shoe, whose top is at 2.6.
        m.Tube(calf, s.legs, knee, At(knee.x, knee.y, 2.5), 2.0, 2.0, 0.85, 8, false);
        // There is no foot bone, so the shoe follows the calf. It is placed by fixed numbers
        // around the default hipY of 3.8: the left one spans y 2.5 to 5.1.
        m.Box(calf, s.shoes, At(-1.6, y * 3.8 - 1.3, 0), At(4.2, y * 3.8 + 1.3, 2.6));
    }
    return m.Finish("body", rig.origins, SkinSizes(textures));
}

modelwriter::SubModelDesc BuildHead(const char* name, const Rig& rig, const FigureSkins& s,
                                    const HeadStyle& style,
                                    const std::vector<modelwriter::TextureDesc>& textures) {
    const Proportions& b = rig.body;
    SubModelBuilder m;
    const Float3 centre = At(0, 0, b.headCentreZ);
    const Float3 radii = At(b.headRadiusX, b.headRadiusY, b.headRadiusZ);
    const double cut = HeadLatitude(b, b.mouthZ);
    // Radii of the head's cross-section at the lip line, which size the mouth lining, teeth and
    // moustache. By default sin(2.22) is about 0.8, giving 3.27 by 3.03.
    const double cutRx = b.headRadiusX * std::sin(cut), cutRy = b.headRadiusY * std::sin(cut);

    // The head parts at the lip line: the cranium above on the head bone, the jaw below on
    // the jaw bone, each closed by a dark mouth lining.
    m.Ellipsoid(kHead, s.face, centre, radii, 0, cut, -kPi, kPi, 9, 18, {0, 0, 1, cut / kPi});
    m.Ellipsoid(kJaw, s.face, centre, radii, cut, kPi, -kPi, kPi, 5, 18, {0, cut / kPi, 1, 1});
    // The two linings sit 0.02 to either side of the lip line so that they never share a plane at
    // rest, and at 0.98 of the radius so that they stay inside the skin.
    m.DiscZ(kHead, s.mouth, At(0, 0, b.mouthZ + 0.02), cutRx * 0.98, cutRy * 0.98, false, 14);
    m.DiscZ(kJaw, s.mouth, At(0, 0, b.mouthZ - 0.02), cutRx * 0.98, cutRy * 0.98, true, 14);
    // Hangs from the head bone, so this back wall stays in place while the jaw turns.
    m.Box(kHead, s.mouth, At(-1.2, -cutRy * 0.6, b.mouthZ - 3), At(-0.6, cutRy * 0.6, b.mouthZ));
    // Upper teeth just inside the lips, white from the eye skin's corner.
    m.Box(kHead, s.eye, At(cutRx * 0.7, -cutRy * 0.35, b.mouthZ - 0.45),
          At(cutRx * 0.8, cutRy * 0.35, b.mouthZ), {0, 0, 0.12, 0.2});

    // Eyes sunk halfway into the face.
    const double eyeZ = b.headCentreZ + kEyeRise, eyeY = 0.38 * b.headRadiusY, eyeR = 0.75;
    const double dz = (eyeZ - b.headCentreZ) / b.headRadiusZ, dy = eyeY / b.headRadiusY;
    // Solves the ellipsoid for x at the eye's y and z, then steps back 0.45. By default the
    // surface is at 3.66 and the eye's centre at 3.21, so an eye of radius 0.75 stands out by 0.3.
    // The max keeps the root real if the eye would lie outside the head.
    const double eyeX = b.headRadiusX * std::sqrt(std::max(0.0, 1 - dz * dz - dy * dy)) - 0.45;
    for (double y : {eyeY, -eyeY}) {
        m.Ellipsoid(kHead, s.eye, At(eyeX, y, eyeZ), At(eyeR, eyeR, eyeR), 0, kPi, -kPi, kPi, 6, 8);
    }
    const double n = style.noseSize;
    // The nose size scales the radii but not the centre, so a larger nose grows in every
    // direction. It takes a narrow patch from the middle of the face skin.
    m.Ellipsoid(kHead, s.face, At(b.headRadiusX * 0.93, 0, b.headCentreZ - 1.0),
                At(0.8 * n, 0.55 * n, 0.95 * n), 0, kPi, -kPi, kPi, 4, 6, {0.47, 0.5, 0.53, 0.62});
    for (double y : {b.headRadiusY, -b.headRadiusY}) {
        m.Ellipsoid(kHead, s.face, At(-0.5, y, b.headCentreZ + 0.2), At(0.8, 0.45, 1.3), 0, kPi,
                    -kPi, kPi, 3, 6, {0.2, 0.4, 0.3, 0.6});
    }
    if (style.moustache) {
        // On the head bone, 0.3 above the lip line, so it does not move with the jaw.
        m.Box(kHead, s.hair, At(cutRx * 0.95, -1.4, b.mouthZ + 0.3),
              At(cutRx * 1.12 + 0.2, 1.4, b.mouthZ + 1.0));
    }

    // Hair is a patch of an enlarged head ellipsoid, set back slightly. Latitude runs down from
    // the crown; longitude 0 is the face and pi the back of the head.
    const auto hair = [&](double scale, double lat0, double lat1, double lon0, double lon1,
                          double lift) {
        m.Ellipsoid(kHead, s.hair, At(-0.15, 0, b.headCentreZ + lift),
                    At(b.headRadiusX * scale, b.headRadiusY * scale, b.headRadiusZ * scale), lat0,
                    lat1, lon0, lon1, 6, 14);
    };
    switch (style.hair) {
    case Hair::Bald:
        break;
    case Hair::Fringe: // a ring round the back and sides, the crown bare
        hair(1.06, 0.85, 1.8, 0.35 * kPi, 1.65 * kPi, 0);
        break;
    case Hair::Full:
        // A cap all the way round to latitude 1.0, then a lower piece behind only, which leaves
        // the face free. By default the front edge is near z 69.2, above the eyes' top at 68.05.
        hair(1.06, 0, 1.0, -kPi, kPi, 0.15);
        hair(1.06, 1.0, 1.85, 0.55 * kPi, 1.45 * kPi, 0.15);
        break;
    case Hair::Wild: // a white shock of hair standing off the head
        hair(1.18, 0, 1.2, -kPi, kPi, 0.6);
        hair(1.2, 0.9, 1.9, 0.5 * kPi, 1.5 * kPi, 0.2);
        break;
    case Hair::Slick:
        hair(1.04, 0, 1.05, -kPi, kPi, 0.1);
        hair(1.04, 1.05, 1.75, 0.6 * kPi, 1.4 * kPi, 0.1);
        break;
    }
    if (style.helmet) {
        m.Ellipsoid(kHead, s.helmet, At(-0.2, 0, b.headCentreZ + 0.7),
                    At(b.headRadiusX * 1.16, b.headRadiusY * 1.16, b.headRadiusZ * 1.05), 0, 1.35,
                    -kPi, kPi, 6, 16);
        // Height of the helmet's lower edge, from the same centre, radius and 1.35 latitude as the
        // shell above; change them together or the brim comes away.
        const double brimZ = b.headCentreZ + 0.7 + b.headRadiusZ * 1.05 * std::cos(1.35);
        m.Tube(kHead, s.helmet, At(0.1, 0, brimZ - 0.35), At(0.1, 0, brimZ + 0.15),
               b.headRadiusX * 1.3, b.headRadiusY * 1.22, 0.95, 16, false);
    }
    if (style.glasses) {
        // The lenses stand 0.1 in front of the eyeballs, and hinge is the outer edge of a rim.
        const double front = eyeX + 0.85, rim = 1.0, hinge = eyeY + 0.1 + rim;
        for (double y : {eyeY + 0.1, -eyeY - 0.1}) {
            m.Tube(kHead, s.chrome, At(front, y, eyeZ), At(front + 0.3, y, eyeZ), rim, rim * 0.95,
                   1.0, 12, false);
            const double side = y > 0 ? 1 : -1;
            const double templeY = side * b.headRadiusY * 0.97;
            // The min and max keep the first corner the lower one, as in the other Box calls. On
            // the right side the outward step is negative: by default -3.69 and -3.89 swap places.
            m.Box(kHead, s.chrome, At(-0.6, std::min(templeY, templeY + side * 0.2), eyeZ + 0.15),
                  At(front + 0.2, std::max(templeY, templeY + side * 0.2), eyeZ + 0.4));
            // Joins the rim to the temple bar, since the head is wider than the two lenses.
            m.Box(kHead, s.chrome, At(front, std::min(side * hinge, templeY), eyeZ + 0.15),
                  At(front + 0.25, std::max(side * hinge, templeY), eyeZ + 0.4));
        }
        m.Box(kHead, s.chrome, At(front, -0.55, eyeZ + 0.1), At(front + 0.25, 0.55, eyeZ + 0.35));
    }
    return m.Finish(name, rig.origins, SkinSizes(textures));
}

} // namespace demo
