#pragma once
// Framing a character from its own extent: where to stand it, how to turn and scale it so
// that it fills about nine tenths of the picture's height, centred; and the field of view
// that keeps everything the plug-in's square window shows in an upright picture.

#include <cstdint>

#include "model/model_extent.h"
#include "scene/scene_frame.h"

// The vertical angle of view, in degrees, of the start-up projection for a picture of that
// width-to-height ratio: 50 for square and wide pictures; for an upright one wider, so that
// it sees across the width what the square window sees, and more above and below.
double StartUpFieldOfView(double aspect);

// Both blends set as every scene frame sets them before drawing (to 0).
void ResetBlendsAsDrawn(ModelInstance& instance);
// The character's extent over its sequence as the scene draws it: both blends so set.
ModelExtent MeasureDrawnExtent(ModelInstance& instance);

// A rectangle of the picture in pixels, from its bottom-left corner, as glViewport takes it.
struct PictureViewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Where and through which perspective (degrees of vertical angle, width-to-height ratio)
// a scene is drawn into a picture.
struct PictureView {
    PictureViewport viewport;
    double fovY = 50.0;
    double aspect = 1.0;
};

// The start-up scene's view of a character standing as placed (scaled from model units by
// scale) in a picture of that size. A square or wide picture: the whole picture at the
// start-up projection. An upright one: a band across the whole width, centred, with room
// above and below, that shows everything the square window shows, at its vertical angle of
// 50 degrees, and more to the sides only as far as needed for every part of a posed triangle
// within the band's height to stay within kBoxEdgeWidth of its half-width: the character is
// then whole across the width and as large as the width allows. Poses the instance (see
// VisitPosedTriangles) for an upright picture.
PictureView StartUpView(ModelInstance& instance, const CharacterPlacement& placement, float scale,
                        std::int32_t width, std::int32_t height);

// The turn of a character about the vertical axis and about x, in degrees (see
// characterPlacement).
struct CharacterTurn {
    float angleY;
    float angleX;
};

// The turn of a model that is not one of the three: as the scientist and the g-man stand.
inline constexpr CharacterTurn kModelTurn = {270.0f, -90.0f};

// The picture's share that a fitted character fills: its height at the depth of its middle.
inline constexpr double kFittedHeight = 0.9;
// At most this share of the picture's width at the depth of its middle, and the share of
// height and width (from the middle out) that no corner of its box may pass, nearest ones
// included.
inline constexpr double kFittedWidth = 0.9;
inline constexpr double kBoxEdgeHeight = 0.98;
inline constexpr double kBoxEdgeWidth = 0.96;

struct FittedPlacement {
    CharacterPlacement placement;
    float scale = 0.01f; // model units to GL units
    // The share of the picture's height the character's box fills at the depth of its
    // middle; lower than asked when the width or the box's depth does not allow more.
    double heightFill = 0.0;
};

// The placement that shows the extent, turned so, as large as fits up to heightFill of the
// picture's height, its box centred on the line of sight, in a perspective of fovY degrees
// and that width-to-height ratio with the start-up projection's near and far planes.
FittedPlacement FitPlacement(const ModelExtent& extent, CharacterTurn turn, double fovY,
                             double aspect, double heightFill = kFittedHeight);
