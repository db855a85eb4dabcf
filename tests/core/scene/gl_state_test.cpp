/*
 * Checks the window size chosen for a setting and the exact OpenGL calls that set up state and
 * projection. Each stream test clears the recorder, runs one function and compares the whole
 * recording in order, so an added, dropped or reordered call fails. Arguments are compared as
 * doubles without tolerance.
 */
#include "scene/gl_state.h"

#include <vector>

#include <gtest/gtest.h>

#include "model/gl_api.h"
#include "tests/support/gl_recorder.h"

namespace {

struct Expected {
    const char* name;
    std::vector<double> args;
};

void ExpectStream(const std::vector<Expected>& expected) {
    const auto& calls = GlCalls();
    // Stops on a differing count, which keeps the loop from indexing past the shorter list.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(calls[k].name, expected[k].name) << "#" << k;
        EXPECT_EQ(calls[k].args, expected[k].args) << "#" << k << " " << expected[k].name;
    }
}

TEST(SizeForSetting, ThreeRowsAndTheLargeOneOutsideThem) {
    const struct {
        std::int32_t size, side;
    } cases[] = {{0, 160}, {1, 200}, {2, 240}, {3, 240}, {-1, 240}, {1000, 240}};
    // Settings 0 and 1 have their own sizes; 2 and values outside the table, negative ones
    // included, give 240.
    for (const auto& c : cases) {
        const WindowSize& row = SizeForSetting(c.size);
        EXPECT_EQ(row.width, c.side) << c.size;
        EXPECT_EQ(row.height, c.side) << c.size;
    }
}

TEST(InitGLState, FixedStateThenTheStartUpProjection) {
    ResetGl();
    InitGLState();
    ExpectStream({
        {"glShadeModel", {GL_SMOOTH}},
        {"glClearDepth", {1.0}},
        {"glEnable", {GL_DEPTH_TEST}},
        {"glDepthFunc", {GL_LEQUAL}},
        {"glHint", {GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST}},
        {"glEnable", {GL_TEXTURE_2D}},
        {"glMatrixMode", {GL_PROJECTION}},
        {"glLoadIdentity", {}},
        {"gluPerspective", {50.0, 1.0, 0.1, 10.0}},
        {"glMatrixMode", {GL_MODELVIEW}},
        {"glLoadIdentity", {}},
    });
}

TEST(SetViewAndProjection, ViewportAndFortyFiveDegreesForEachSize) {
    // The 320 by 200 entry isn't square: its aspect must be 1.6, where integer division would give
    // 1. The near plane is 0.1f widened to double, so a plain 0.1 wouldn't compare equal.
    const WindowSize sizes[] = {sizePixels[0], sizePixels[1], sizePixels[2], {320, 200}};
    for (const WindowSize& size : sizes) {
        SCOPED_TRACE(size.width);
        ResetGl();
        SetViewAndProjection(size);
        ExpectStream({
            {"glViewport", {0, 0, double(size.width), double(size.height)}},
            {"glMatrixMode", {GL_PROJECTION}},
            {"glLoadIdentity", {}},
            {"gluPerspective",
             {45.0, double(size.width) / size.height, 0.10000000149011612, 100.0}},
            {"glMatrixMode", {GL_MODELVIEW}},
            {"glLoadIdentity", {}},
        });
    }
}

} // namespace
