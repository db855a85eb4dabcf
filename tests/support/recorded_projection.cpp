/*
 * Replays the recorded GL calls through matrix stacks of its own and works out where each vertex
 * lands in window pixels. Replay makes the pass over GlCalls() and hands a visitor each vertex in
 * clip coordinates, and a null vertex at each glEnd. ProjectRecordedVertices divides by w at once,
 * while ProjectRecordedTriangles gathers vertices until the null, then cuts the run into triangles
 * and clips them before dividing. Each pass starts from identity matrices, so the recording has to
 * include the calls that set up the view.
 */
#include "tests/support/recorded_projection.h"

#include <array>
#include <cmath>

#include "model/gl_api.h"
#include "tests/support/gl_recorder.h"

namespace {

using Matrix = std::array<double, 16>; // column-major, as GL keeps it

Matrix Identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

// The product a * b, in which b acts on a vertex first: Multiply(Translation(1, 0, 0), Scaling(2,
// 2, 2)) takes x = 3 to 7.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            m[column * 4 + row] = sum;
        }
    }
    return m;
}

Matrix Translation(double x, double y, double z) {
    Matrix m = Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix Scaling(double x, double y, double z) {
    Matrix m = Identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

// glRotatef's matrix: angle in degrees about the axis (x, y, z), normalised.
Matrix Rotation(double angle, double x, double y, double z) {
    // The axis must not be zero, or the division puts NaN into the matrix.
    const double length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    const double radians = angle * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians), s = std::sin(radians), t = 1.0 - c;
    Matrix m = Identity();
    m[0] = t * x * x + c;
    m[1] = t * x * y + s * z;
    m[2] = t * x * z - s * y;
    m[4] = t * x * y - s * z;
    m[5] = t * y * y + c;
    m[6] = t * y * z + s * x;
    m[8] = t * x * z + s * y;
    m[9] = t * y * z - s * x;
    m[10] = t * z * z + c;
    return m;
}

Matrix Perspective(double fovy, double aspect, double zNear, double zFar) {
    // fovy is the whole vertical angle in degrees; dividing by 360 halves it on the way to
    // radians, so 90 gives f = 1.
    const double f = 1.0 / std::tan(fovy * 3.14159265358979323846 / 360.0);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    // Puts -z into w, so w is positive in front of the eye; with zNear 1 and zFar 3, z = -1 ends
    // at depth -1 and z = -3 at 1.
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

// A vertex in clip coordinates with the viewport it was drawn in.
struct ClipVertex {
    double clip[4];
    double viewport[4];
};

// Replays the recorded calls; visit(vertex, mode) for every glVertex3f, with the mode of the
// glBegin it belongs to.
template <typename Visit> void Replay(Visit visit) {
    // back() needs an entry, so a recording may not pop more matrices than it pushed.
    std::vector<Matrix> modelView{Identity()};
    std::vector<Matrix> projection{Identity()};
    std::vector<Matrix>* current = &modelView;
    double viewport[4] = {0, 0, 1, 1};
    double mode = -1;
    for (const GlCall& call : GlCalls()) {
        const std::vector<double>& a = call.args;
        Matrix& top = current->back();
        if (call.name == "glMatrixMode") {
            current = a[0] == GL_PROJECTION ? &projection : &modelView;
        } else if (call.name == "glLoadIdentity") {
            top = Identity();
        } else if (call.name == "glPushMatrix") {
            // push_back may move the entries, so top is fetched anew for each call.
            current->push_back(top);
        } else if (call.name == "glPopMatrix") {
            current->pop_back();
        } else if (call.name == "glTranslatef") {
            top = Multiply(top, Translation(a[0], a[1], a[2]));
        } else if (call.name == "glRotatef") {
            top = Multiply(top, Rotation(a[0], a[1], a[2], a[3]));
        } else if (call.name == "glScalef") {
            top = Multiply(top, Scaling(a[0], a[1], a[2]));
        } else if (call.name == "gluPerspective") {
            top = Multiply(top, Perspective(a[0], a[1], a[2], a[3]));
        } else if (call.name == "glViewport") {
            for (int i = 0; i < 4; ++i) {
                viewport[i] = a[i];
            }
        } else if (call.name == "glBegin") {
            mode = a[0];
        } else if (call.name == "glEnd") {
            // The null vertex goes out before mode is reset, so the visitor still learns which
            // primitive has ended.
            visit(nullptr, mode);
            mode = -1;
        } else if (call.name == "glVertex3f") {
            const Matrix m = Multiply(projection.back(), modelView.back());
            ClipVertex v{};
            for (int row = 0; row < 4; ++row) {
                v.clip[row] = m[row] * a[0] + m[4 + row] * a[1] + m[8 + row] * a[2] + m[12 + row];
            }
            for (int i = 0; i < 4; ++i) {
                v.viewport[i] = viewport[i];
            }
            visit(&v, mode);
        }
    }
}

// Divides by w, which must not be 0, then maps -1..1 onto the viewport: x = 0.5 in a viewport that
// starts at 100 and is 200 wide gives 250.
ProjectedVertex ToWindow(const double clip[4], const double viewport[4]) {
    const double x = clip[0] / clip[3], y = clip[1] / clip[3];
    return {viewport[0] + (x + 1.0) / 2.0 * viewport[2],
            viewport[1] + (y + 1.0) / 2.0 * viewport[3], int(viewport[0]), int(viewport[2])};
}

using Polygon = std::vector<std::array<double, 4>>;

// Sutherland-Hodgman: the part of the polygon where distance(point) >= 0.
template <typename Distance> Polygon ClipBy(const Polygon& polygon, Distance distance) {
    Polygon kept;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        const double da = distance(a), db = distance(b);
        if (da >= 0) {
            kept.push_back(a);
        }
        if ((da >= 0) != (db >= 0)) {
            // da and db lie on different sides, so the divisor is not 0; da = 3 and db = -1 give t
            // = 0.75, three quarters of the way to b.
            const double t = da / (da - db);
            std::array<double, 4> p;
            for (int k = 0; k < 4; ++k) {
                p[k] = a[k] + t * (b[k] - a[k]);
            }
            kept.push_back(p);
        }
    }
    return kept;
}

// The triangle's shown part: clipped in clip space to the six planes of the view volume.
ProjectedPolygon ShownPart(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    Polygon polygon;
    for (const ClipVertex* v : {&a, &b, &c}) {
        polygon.push_back({v->clip[0], v->clip[1], v->clip[2], v->clip[3]});
    }
    // Keeps -w <= p[axis] <= w for x, y and z. Both bounds together mean w >= 0, so clipping has
    // to come before ToWindow, whose division would mirror points behind the eye.
    for (int axis = 0; axis < 3 && !polygon.empty(); ++axis) {
        polygon =
            ClipBy(polygon, [axis](const std::array<double, 4>& p) { return p[3] + p[axis]; });
        polygon =
            ClipBy(polygon, [axis](const std::array<double, 4>& p) { return p[3] - p[axis]; });
    }
    ProjectedPolygon shown;
    for (const auto& p : polygon) {
        // The first corner's viewport serves all three, as GL allows no glViewport between glBegin
        // and glEnd.
        shown.corners.push_back(ToWindow(p.data(), a.viewport));
    }
    return shown;
}

} // namespace

std::vector<ProjectedVertex> ProjectRecordedVertices() {
    std::vector<ProjectedVertex> vertices;
    Replay([&](const ClipVertex* v, double) {
        if (v != nullptr) {
            vertices.push_back(ToWindow(v->clip, v->viewport));
        }
    });
    return vertices;
}

std::vector<ProjectedPolygon> ProjectRecordedTriangles() {
    std::vector<ProjectedPolygon> polygons;
    std::vector<ClipVertex> run;
    Replay([&](const ClipVertex* v, double mode) {
        if (v != nullptr) {
            run.push_back(*v);
            return;
        }
        for (std::size_t i = 2; i < run.size(); ++i) {
            // For i = 3 a fan gives vertices 0, 2, 3 and a strip 1, 2, 3; a run shorter than three
            // gives nothing.
            const ClipVertex& first = mode == GL_TRIANGLE_FAN ? run[0] : run[i - 2];
            ProjectedPolygon shown = ShownPart(first, run[i - 1], run[i]);
            if (!shown.corners.empty()) {
                polygons.push_back(std::move(shown));
            }
        }
        run.clear();
    });
    return polygons;
}

PixelSpan SpanOf(const std::vector<ProjectedVertex>& vertices) {
    PixelSpan span;
    for (const ProjectedVertex& v : vertices) {
        if (span.empty) {
            // The first vertex sets all four edges, so the span's starting zeros never count;
            // without vertices the span stays empty.
            span = {v.x, v.x, v.y, v.y, false};
            continue;
        }
        span.left = v.x < span.left ? v.x : span.left;
        span.right = v.x > span.right ? v.x : span.right;
        span.bottom = v.y < span.bottom ? v.y : span.bottom;
        span.top = v.y > span.top ? v.y : span.top;
    }
    return span;
}

PixelSpan SpanOf(const std::vector<ProjectedPolygon>& polygons) {
    std::vector<ProjectedVertex> corners;
    for (const ProjectedPolygon& polygon : polygons) {
        corners.insert(corners.end(), polygon.corners.begin(), polygon.corners.end());
    }
    return SpanOf(corners);
}
