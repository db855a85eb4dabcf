#include "scene/character_framing.h"

#include <cmath>

namespace {

constexpr double kSquareFieldOfView = 50.0; // degrees, the start-up projection's
constexpr double kDegrees = 3.14159265358979323846 / 180.0;
// The box's nearest face stands this far in front of the eye, beyond the near plane at 0.1,
// and its farthest face no farther than kFarthestFace, before the far plane at 10.
constexpr double kNearestFace = 0.15;
constexpr double kFarthestFace = 9.0;
// What lies nearer than the near plane is cut away.
constexpr double kNearPlane = 0.1;
// Below this size (in model units) a box has no height or width to fit.
constexpr double kNoSize = 1e-6;

struct Turned {
    double half[3];   // half extents of the turned box
    double centre[3]; // its centre, turned
};

// p turned as the scene turns a character: about x by angleX, then about y by angleY.
void Turn(const double p[3], double angleY, double angleX, double out[3]) {
    const double cx = std::cos(angleX * kDegrees), sx = std::sin(angleX * kDegrees);
    const double cy = std::cos(angleY * kDegrees), sy = std::sin(angleY * kDegrees);
    const double x = p[0];
    const double y = cx * p[1] - sx * p[2];
    const double z = sx * p[1] + cx * p[2];
    out[0] = cy * x + sy * z;
    out[1] = y;
    out[2] = -sy * x + cy * z;
}

// The box around the eight turned corners of the extent.
Turned TurnedBox(const ModelExtent& extent, CharacterTurn turn) {
    double low[3], high[3];
    for (int corner = 0; corner < 8; ++corner) {
        double p[3], q[3];
        for (int axis = 0; axis < 3; ++axis) {
            p[axis] = ((corner >> axis) & 1) != 0 ? extent.highest[axis] : extent.lowest[axis];
        }
        Turn(p, turn.angleY, turn.angleX, q);
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = corner == 0 || q[axis] < low[axis] ? q[axis] : low[axis];
            high[axis] = corner == 0 || q[axis] > high[axis] ? q[axis] : high[axis];
        }
    }
    Turned box{};
    for (int axis = 0; axis < 3; ++axis) {
        box.half[axis] = (high[axis] - low[axis]) / 2.0;
        box.centre[axis] = (high[axis] + low[axis]) / 2.0;
    }
    return box;
}

// A convex polygon of at most seven corners: a triangle cut by up to four lines or planes.
struct Corners {
    double point[8][3];
    int count = 0;
};

// The part of the polygon where inside(point) >= 0 (Sutherland and Hodgman's clipping).
template <typename Inside> Corners ClipCorners(const Corners& polygon, Inside inside) {
    Corners kept;
    for (int i = 0; i < polygon.count; ++i) {
        const double* a = polygon.point[i];
        const double* b = polygon.point[(i + 1) % polygon.count];
        const double da = inside(a), db = inside(b);
        if (da >= 0.0 && kept.count < 8) {
            for (int axis = 0; axis < 3; ++axis) {
                kept.point[kept.count][axis] = a[axis];
            }
            ++kept.count;
        }
        if ((da >= 0.0) != (db >= 0.0) && kept.count < 8) {
            const double f = da / (da - db);
            for (int axis = 0; axis < 3; ++axis) {
                kept.point[kept.count][axis] = a[axis] + f * (b[axis] - a[axis]);
            }
            ++kept.count;
        }
    }
    return kept;
}

} // namespace

double StartUpFieldOfView(double aspect) {
    if (!(aspect < 1.0) || !(aspect > 0.0)) {
        return kSquareFieldOfView;
    }
    // The square window's horizontal half-angle, kept across a narrower picture.
    return 2.0 * std::atan(std::tan(kSquareFieldOfView / 2.0 * kDegrees) / aspect) / kDegrees;
}

void ResetBlendsAsDrawn(ModelInstance& instance) {
    PutBlend(instance, 0, 0.0f);
    PutBlend(instance, 1, 0.0f);
}

ModelExtent MeasureDrawnExtent(ModelInstance& instance) {
    ResetBlendsAsDrawn(instance);
    return MeasureSequenceExtent(instance);
}

PictureView StartUpView(ModelInstance& instance, const CharacterPlacement& placement, float scale,
                        std::int32_t width, std::int32_t height) {
    PictureView view;
    view.viewport = {0, 0, width, height};
    view.aspect = double(width) / double(height);
    if (width >= height || width <= 0) {
        return view;
    }
    // The tangents of the half-angles: vertically the square window's, and across the width
    // the least, from the square window's, that holds every part of a triangle in the band.
    const double vertical = std::tan(kSquareFieldOfView / 2.0 * kDegrees);
    double across = vertical;
    ResetBlendsAsDrawn(instance);
    const Vec3& t = placement.translation;
    const auto eye = [&](const Vec3& v, double out[3]) {
        const double p[3] = {double(v[0]) * scale, double(v[1]) * scale, double(v[2]) * scale};
        Turn(p, placement.angleY, placement.angleX, out);
        for (int axis = 0; axis < 3; ++axis) {
            out[axis] += t[axis];
        }
    };
    VisitPosedTriangles(instance, [&](const Vec3& a, const Vec3& b, const Vec3& c) {
        Corners corners;
        eye(a, corners.point[0]);
        eye(b, corners.point[1]);
        eye(c, corners.point[2]);
        corners.count = 3;
        // In front of the near plane, then on the picture plane (x / depth, y / depth), then
        // within the band's height.
        corners = ClipCorners(corners, [](const double* p) { return -p[2] - kNearPlane; });
        for (int i = 0; i < corners.count; ++i) {
            double* p = corners.point[i];
            const double depth = -p[2];
            p[0] /= depth;
            p[1] /= depth;
        }
        corners = ClipCorners(corners, [vertical](const double* p) { return vertical - p[1]; });
        corners = ClipCorners(corners, [vertical](const double* p) { return vertical + p[1]; });
        for (int i = 0; i < corners.count; ++i) {
            const double needed = std::abs(corners.point[i][0]) / kBoxEdgeWidth;
            across = needed > across ? needed : across;
        }
    });
    std::int32_t band = std::int32_t(std::lround(double(width) * vertical / across));
    band = band < 1 ? 1 : (band > height ? height : band);
    view.viewport = {0, (height - band) / 2, width, band};
    view.fovY = kSquareFieldOfView;
    view.aspect = double(width) / double(band);
    return view;
}

FittedPlacement FitPlacement(const ModelExtent& extent, CharacterTurn turn, double fovY,
                             double aspect, double heightFill) {
    FittedPlacement fitted;
    fitted.placement = {Vec3{{0.0f, 0.0f, -1.0f}}, turn.angleY, turn.angleX};
    if (extent.empty) {
        return fitted;
    }
    const Turned box = TurnedBox(extent, turn);
    const double hx = box.half[0], hy = box.half[1], hz = box.half[2];
    if (hx < kNoSize && hy < kNoSize) {
        return fitted;
    }
    // In model units: the distance from the eye to the box's middle at which the box fills
    // heightFill of the height and at most kFittedWidth of the width there, and no corner
    // of its nearest face passes the edge shares.
    const double f = 1.0 / std::tan(fovY / 2.0 * kDegrees); // the projection's y scale
    const double fx = f / aspect;                           // and its x scale
    double distance = f * hy / heightFill;
    const double needs[3] = {fx * hx / kFittedWidth, f * hy / kBoxEdgeHeight + hz,
                             fx * hx / kBoxEdgeWidth + hz};
    for (const double need : needs) {
        distance = need > distance ? need : distance;
    }
    // The scale that stands the nearest face at kNearestFace, unless the farthest would then
    // lie beyond kFarthestFace.
    double scale = kNearestFace / (distance - hz);
    if (scale * (distance + hz) > kFarthestFace) {
        scale = kFarthestFace / (distance + hz);
    }
    // The box's turned middle goes onto the line of sight at that distance.
    fitted.placement.translation =
        Vec3{{float(-scale * box.centre[0]), float(-scale * box.centre[1]),
              float(-scale * (distance + box.centre[2]))}};
    fitted.scale = float(scale);
    fitted.heightFill = f * hy / distance;
    return fitted;
}
