/*
 * Builds sub-models from simple solids in two stages. The shape methods sample a surface in model
 * space into a Piece, which holds points with normals and skin fractions plus strips or fans of
 * indices into those points, and append it to pieces_. Finish then groups the pieces by skin,
 * moves the points into bone space and turns skin fractions into texels. It leaves pieces_
 * unchanged, so a builder can be finished again or given more shapes.
 */
#include "tools/demo/shapes.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

constexpr double kPi = 3.14159265358979323846;

Float3 Make(double x, double y, double z) {
    return Float3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// A zero vector has no direction and gives +z instead of a division by zero.
Float3 Unit(double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    return len > 0 ? Make(x / len, y / len, z / len) : Make(0, 0, 1);
}

double Lerp(double a, double b, double f) {
    return a + (b - a) * f;
}

// Strips over a grid of rows x cols points stored row by row.
void GridStrips(Piece& piece, int rows, int cols) {
    // Each strip zigzags between two neighbouring rows, so there are rows - 1 strips of 2 * cols
    // indices. Two rows of four points give 0, 4, 1, 5, 2, 6, 3, 7.
    for (int r = 0; r + 1 < rows; ++r) {
        PieceRun run;
        for (int c = 0; c < cols; ++c) {
            run.points.push_back(r * cols + c);
            run.points.push_back((r + 1) * cols + c);
        }
        piece.runs.push_back(std::move(run));
    }
}

} // namespace

// Samples a grid of (latSteps + 1) x (lonSteps + 1) points with both ends included. On a full turn
// the first and last columns share their positions but carry u0 and u1, so the skin does not run
// backwards across the seam. Both step counts are divisors and must be at least 1.
void SubModelBuilder::Ellipsoid(int bone, int skin, Float3 centre, Float3 radii, double lat0,
                                double lat1, double lon0, double lon1, int latSteps, int lonSteps,
                                UvRect uv) {
    Piece piece{bone, skin, {}, {}};
    for (int i = 0; i <= latSteps; ++i) {
        const double fi = double(i) / latSteps;
        const double lat = Lerp(lat0, lat1, fi);
        for (int j = 0; j <= lonSteps; ++j) {
            const double fj = double(j) / lonSteps;
            const double lon = Lerp(lon0, lon1, fj);
            const double nx = std::sin(lat) * std::cos(lon);
            const double ny = std::sin(lat) * std::sin(lon);
            const double nz = std::cos(lat);
            SurfacePoint p;
            p.position =
                Make(centre.x + radii.x * nx, centre.y + radii.y * ny, centre.z + radii.z * nz);
            // Dividing by the radii keeps the normal square to a stretched surface. With radii 2,
            // 1, 1, the direction (0.71, 0.71, 0) gives the normal (0.45, 0.89, 0), leaning
            // towards the short axis.
            p.normal = Unit(nx / radii.x, ny / radii.y, nz / radii.z);
            p.u = Lerp(uv.u0, uv.u1, fj);
            p.v = Lerp(uv.v0, uv.v1, fi);
            piece.points.push_back(p);
        }
    }
    GridStrips(piece, latSteps + 1, lonSteps + 1);
    pieces_.push_back(std::move(piece));
}

// Sets up two side axes square to the line from a to b, places a ring of points at each end and
// joins the rings with one strip. The points a and b must differ, and ra, rb and steps must not be
// zero, because all of them lead to divisors.
void SubModelBuilder::Tube(int bone, int skin, Float3 a, Float3 b, double ra, double rb,
                           double taper, int steps, bool caps, UvRect uv) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double ax = dx / len, ay = dy / len, az = dz / len;
    // First side axis: model x made perpendicular to the tube (model y for tubes along x).
    double sx = 1, sy = 0, sz = 0;
    // Near the x axis, model x has almost no part square to the tube, so normalising what is left
    // of it would be unstable.
    if (std::fabs(ax) > 0.9) {
        sx = 0;
        sy = 1;
    }
    // Taking away the part along the axis leaves the side axis perpendicular to it; the length
    // then has to be brought back to 1.
    const double dot = sx * ax + sy * ay + sz * az;
    sx -= dot * ax;
    sy -= dot * ay;
    sz -= dot * az;
    const double sl = std::sqrt(sx * sx + sy * sy + sz * sz);
    sx /= sl;
    sy /= sl;
    sz /= sl;
    // The cross product of two perpendicular unit vectors is already a unit vector. For a tube
    // along +z the side axes come out as +x and +y.
    const double tx = ay * sz - az * sy, ty = az * sx - ax * sz, tz = ax * sy - ay * sx;

    Piece piece{bone, skin, {}, {}};
    for (int ring = 0; ring < 2; ++ring) {
        const double scale = ring == 0 ? 1.0 : taper;
        const Float3 o = ring == 0 ? a : b;
        for (int j = 0; j <= steps; ++j) {
            const double ang = 2 * kPi * j / steps;
            const double c = std::cos(ang) * ra * scale, s = std::sin(ang) * rb * scale;
            SurfacePoint p;
            p.position = Make(o.x + sx * c + tx * s, o.y + sy * c + ty * s, o.z + sz * c + tz * s);
            // Divided by the radii for the same reason as in Ellipsoid. The taper is not included,
            // so both rings get the same normals, square to the axis.
            const double nc = std::cos(ang) / ra, ns = std::sin(ang) / rb;
            p.normal = Unit(sx * nc + tx * ns, sy * nc + ty * ns, sz * nc + tz * ns);
            p.u = Lerp(uv.u0, uv.u1, double(j) / steps);
            p.v = ring == 0 ? uv.v0 : uv.v1;
            piece.points.push_back(p);
        }
    }
    GridStrips(piece, 2, steps + 1);
    if (caps) {
        // The caps need points of their own: a ring point already has a sideways normal, while a
        // cap faces along the axis, backwards at a and forwards at b.
        for (int ring = 0; ring < 2; ++ring) {
            const double sign = ring == 0 ? -1.0 : 1.0;
            const Float3 n = Unit(ax * sign, ay * sign, az * sign);
            PieceRun fan{true, {}};
            SurfacePoint centre;
            centre.position = ring == 0 ? a : b;
            centre.normal = n;
            centre.u = (uv.u0 + uv.u1) / 2;
            centre.v = ring == 0 ? uv.v0 : uv.v1;
            fan.points.push_back(static_cast<int>(piece.points.size()));
            piece.points.push_back(centre);
            for (int j = 0; j <= steps; ++j) {
                // The rings were stored first, so ring 1 starts at steps + 1, which is index 9 for
                // 8 steps. The point is copied because the push_back below may move the array.
                SurfacePoint p = piece.points[ring * (steps + 1) + j];
                p.normal = n;
                fan.points.push_back(static_cast<int>(piece.points.size()));
                piece.points.push_back(p);
            }
            piece.runs.push_back(std::move(fan));
        }
    }
    pieces_.push_back(std::move(piece));
}

// Stores 24 points for the 8 corners, since each corner belongs to three faces with different
// normals.
void SubModelBuilder::Box(int bone, int skin, Float3 lo, Float3 hi, UvRect uv) {
    Piece piece{bone, skin, {}, {}};
    // Each face: normal axis and sign, and its four corners as (axis value, u side, v side).
    const double x[2] = {lo.x, hi.x}, y[2] = {lo.y, hi.y}, z[2] = {lo.z, hi.z};
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            PieceRun fan{true, {}};
            const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& c : corners) {
                SurfacePoint p;
                int ix = 0, iy = 0, iz = 0;
                // The index along the face's axis is fixed by side, and the corner table walks the
                // other two. Axis 1, side 1, corner {1, 0} gives (hi.x, hi.y, lo.z) with normal
                // +y.
                if (axis == 0) {
                    ix = side, iy = c[0], iz = c[1];
                } else if (axis == 1) {
                    ix = c[0], iy = side, iz = c[1];
                } else {
                    ix = c[0], iy = c[1], iz = side;
                }
                p.position = Make(x[ix], y[iy], z[iz]);
                const double s = side == 0 ? -1.0 : 1.0;
                p.normal = Make(axis == 0 ? s : 0, axis == 1 ? s : 0, axis == 2 ? s : 0);
                p.u = c[0] ? uv.u1 : uv.u0;
                p.v = c[1] ? uv.v0 : uv.v1; // higher corners take the top of the skin
                fan.points.push_back(static_cast<int>(piece.points.size()));
                piece.points.push_back(p);
            }
            piece.runs.push_back(std::move(fan));
        }
    }
    pieces_.push_back(std::move(piece));
}

void SubModelBuilder::DiscZ(int bone, int skin, Float3 centre, double rx, double ry, bool up,
                            int steps) {
    Piece piece{bone, skin, {}, {}};
    // Index 0 is the centre, so it must be the first point pushed.
    PieceRun fan{true, {0}};
    const Float3 n = Make(0, 0, up ? 1 : -1);
    piece.points.push_back(SurfacePoint{centre, n, 0.5, 0.5});
    // The last rim point repeats the first position and closes the fan.
    for (int j = 0; j <= steps; ++j) {
        const double ang = 2 * kPi * j / steps;
        SurfacePoint p;
        p.position = Make(centre.x + rx * std::cos(ang), centre.y + ry * std::sin(ang), centre.z);
        p.normal = n;
        // Maps the disc to the largest ellipse that fits the skin, with the centre at its middle.
        p.u = 0.5 + 0.5 * std::cos(ang);
        p.v = 0.5 + 0.5 * std::sin(ang);
        fan.points.push_back(static_cast<int>(piece.points.size()));
        piece.points.push_back(p);
    }
    piece.runs.push_back(std::move(fan));
    pieces_.push_back(std::move(piece));
}

modelwriter::SubModelDesc SubModelBuilder::Finish(const std::string& name,
                                                  const std::vector<Float3>& boneOrigins,
                                                  const std::vector<Skin>& skins) const {
    modelwriter::SubModelDesc sub;
    sub.name = name;
    std::vector<int> used;
    for (const Piece& piece : pieces_) {
        if (std::find(used.begin(), used.end(), piece.skin) == used.end()) {
            used.push_back(piece.skin);
        }
    }
    // Sorting makes the mesh order follow the skin index, not the order in which shapes were
    // added.
    std::sort(used.begin(), used.end());
    // Mesh by mesh, so that each mesh's normals are consecutive in the normal table; every
    // point gets one vertex and one normal of the same index.
    for (int skin : used) {
        modelwriter::MeshDesc mesh;
        mesh.skinReference = skin;
        // Both at() calls throw if a piece names a skin or bone outside the lists given.
        const Skin& size = skins.at(static_cast<std::size_t>(skin));
        for (const Piece& piece : pieces_) {
            if (piece.skin != skin) {
                continue;
            }
            // Run indices count from the start of their piece, so they are shifted by the vertices
            // already stored: index 3 of a piece with base 40 becomes vertex 43.
            const auto base = static_cast<int>(sub.vertices.size());
            const Float3& o = boneOrigins.at(static_cast<std::size_t>(piece.bone));
            for (const SurfacePoint& p : piece.points) {
                sub.vertices.push_back(
                    Float3{p.position.x - o.x, p.position.y - o.y, p.position.z - o.z});
                // Bone numbers are stored in one byte and must lie between 0 and 255.
                sub.vertexBones.push_back(static_cast<std::uint8_t>(piece.bone));
                sub.normals.push_back(p.normal);
                sub.normalBones.push_back(static_cast<std::uint8_t>(piece.bone));
            }
            mesh.normalCount += static_cast<std::int32_t>(piece.points.size());
            for (const PieceRun& run : piece.runs) {
                modelwriter::TriangleRun out;
                out.fan = run.fan;
                for (int index : run.points) {
                    const SurfacePoint& p = piece.points[static_cast<std::size_t>(index)];
                    // Vertex numbers are stored as signed 16-bit values, so a sub-model must stay
                    // within index 32767. Texel positions are truncated: 0.43 of a width of 120 is
                    // 51.6 and becomes 51.
                    const auto cell = static_cast<std::int16_t>(base + index);
                    out.vertices.push_back({cell, cell, static_cast<std::int16_t>(p.u * size.width),
                                            static_cast<std::int16_t>(p.v * size.height)});
                }
                mesh.runs.push_back(std::move(out));
            }
        }
        sub.meshes.push_back(std::move(mesh));
    }
    return sub;
}

} // namespace demo
