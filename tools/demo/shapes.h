#pragma once
// Simple solids (ellipsoid patches, tubes, boxes) bound to bones, collected into a sub-model.
// Shapes are given in model space at the rest pose, where every bone frame is parallel to
// model space, so a point's bone-space position is its offset from the bone's rest origin.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelwriter/model_writer.h"

namespace demo {

using modelwriter::Float3;

// A rectangle of a skin, in fractions of its width and height.
struct UvRect {
    double u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

struct SurfacePoint {
    Float3 position; // model space, rest pose
    Float3 normal;
    double u = 0, v = 0; // fractions of the skin
};

// One strip (fan = false) or fan over points of its piece.
struct PieceRun {
    bool fan = false;
    std::vector<int> points;
};

struct Piece {
    int bone = 0;
    int skin = 0; // index into the character's textures
    std::vector<SurfacePoint> points;
    std::vector<PieceRun> runs;
};

struct Skin {
    int width = 1, height = 1;
};

class SubModelBuilder {
public:
    // An ellipsoid patch: latitude from lat0 (0 = top) to lat1 (pi = bottom), longitude from
    // lon0 to lon1 (0 = +x, the front, growing towards +y), drawn as strips.
    void Ellipsoid(int bone, int skin, Float3 centre, Float3 radii, double lat0, double lat1,
                   double lon0, double lon1, int latSteps, int lonSteps, UvRect uv = {});
    // A tube from a to b with elliptic sections (radius ra along the first side axis, rb
    // along the second), tapering from scale 1 at a to `taper` at b; optional fan caps.
    void Tube(int bone, int skin, Float3 a, Float3 b, double ra, double rb, double taper, int steps,
              bool caps, UvRect uv = {});
    // An axis-aligned box, each face a four-point fan.
    void Box(int bone, int skin, Float3 min, Float3 max, UvRect uv = {});
    // A flat elliptic disc (a fan) in the plane z = centre.z facing up (or down).
    void DiscZ(int bone, int skin, Float3 centre, double rx, double ry, bool up, int steps);

    // The sub-model: one mesh per skin used, vertices in bone space.
    modelwriter::SubModelDesc Finish(const std::string& name,
                                     const std::vector<Float3>& boneOrigins,
                                     const std::vector<Skin>& skins) const;

private:
    std::vector<Piece> pieces_;
};

} // namespace demo
