#pragma once
// Where the recorded GL calls put their vertices on the picture: the calls are replayed
// through a fixed-function transform of this file's own (matrix modes and stacks, translate,
// rotate, scale, gluPerspective, viewport), so that tests see the picture a frame draws
// without a real GL.

#include <vector>

// A vertex in window pixels, x from the left and y from the bottom, as GL's viewport maps
// it, with the viewport it was drawn in.
struct ProjectedVertex {
    double x;
    double y;
    int viewportX;
    int viewportWidth;
};

// Every glVertex3f of the recorded calls, projected, in call order.
std::vector<ProjectedVertex> ProjectRecordedVertices();

// The parts of the recorded strips' and fans' triangles that the picture shows: each
// triangle clipped to the near plane and to its viewport, in window pixels, as polygons.
struct ProjectedPolygon {
    std::vector<ProjectedVertex> corners;
};
std::vector<ProjectedPolygon> ProjectRecordedTriangles();

// The smallest box around projected vertices, in pixels.
struct PixelSpan {
    double left = 0, right = 0, bottom = 0, top = 0;
    bool empty = true;
};
PixelSpan SpanOf(const std::vector<ProjectedVertex>& vertices);
// The foreground's box: around every corner of the shown parts of the triangles.
PixelSpan SpanOf(const std::vector<ProjectedPolygon>& polygons);
