// Framing from a character's own extent, and the start-up view of upright pictures: what the
// recorded frames put on the picture, replayed through a transform of the test's own.
#include "scene/character_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "model/gl_api.h"
#include "scene/character_stage.h"
#include "scene/gl_state.h"
#include "scene/scene_frame.h"
#include "tests/core/model/test_character.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/recorded_projection.h"
#include "tests/support/sized_models.h"
#include "tools/demo/characters.h"

namespace {

using namespace modelwriter;

constexpr double kPi = 3.14159265358979323846;

struct Picture {
    int width;
    int height;
};
const Picture kPictures[] = {{1920, 1080}, {512, 512}, {1080, 1920}};

TEST(StartUpFieldOfView, SquareAndWidePicturesKeepFiftyDegrees) {
    for (const double aspect : {1.0, 4.0 / 3.0, 16.0 / 9.0, 4.0}) {
        EXPECT_EQ(StartUpFieldOfView(aspect), 50.0) << aspect;
        ResetGl();
        SetStartUpProjection(aspect);
        const auto perspective = GlCallsNamed("gluPerspective");
        ASSERT_EQ(perspective.size(), 1u);
        EXPECT_EQ(perspective[0].args, (std::vector<double>{50.0, aspect, 0.1, 10.0}));
    }
}

// An upright picture sees across its width exactly what the square window sees.
TEST(StartUpFieldOfView, UprightPicturesKeepTheSquaresWidth) {
    const double squareHalfWidth = std::tan(25.0 * kPi / 180.0);
    for (const double aspect : {0.99, 9.0 / 16.0, 0.25}) {
        const double fov = StartUpFieldOfView(aspect);
        EXPECT_GT(fov, 50.0) << aspect;
        EXPECT_NEAR(std::tan(fov / 2.0 * kPi / 180.0) * aspect, squareHalfWidth, 1e-12) << aspect;
    }
}

// A still's foreground in pixels: the box of every drawn vertex.
struct Still {
    PixelSpan span;
    int width;
    int height;
};

class FramedModel {
public:
    FramedModel(const ModelDesc& desc, int sequence) : character_(desc) {
        ModelInstance& instance = character_.instance();
        for (int slot = 0; slot < 4; ++slot) {
            PutController(instance, slot, 0.0f);
        }
        ChooseSequence(instance, sequence);
        stage_.count = 1;
        stage_.slots[0].instance = &instance;
        stage_.slots[0].extent = MeasureDrawnExtent(instance);
    }

    // Stills spread over the sequence's loop, the mouth opening and closing.
    std::vector<Still> Stills(const Picture& picture, int count) {
        LayOutSideBySide(stage_, picture.width, picture.height);
        ModelInstance& instance = character_.instance();
        ChooseSequence(instance, instance.sequence);
        std::vector<Still> stills;
        for (int i = 0; i < count; ++i) {
            ResetGl();
            DrawStage(stage_, SceneLook{0, 0, 0, 0, 0, 3});
            stills.push_back({SpanOf(ProjectRecordedTriangles()), picture.width, picture.height});
            PutMouth(instance, float(i % 3) * 10.0f);
            StepFrame(instance, 0.1f);
        }
        return stills;
    }

private:
    TestCharacter character_;
    Stage stage_;
};

std::string Describe(const Still& still) {
    return std::to_string(still.width) + "x" + std::to_string(still.height) + ": x " +
           std::to_string(still.span.left) + ".." + std::to_string(still.span.right) + ", y " +
           std::to_string(still.span.bottom) + ".." + std::to_string(still.span.top);
}

PixelSpan Union(const std::vector<Still>& stills) {
    PixelSpan all;
    for (const Still& still : stills) {
        if (all.empty) {
            all = still.span;
            continue;
        }
        all.left = std::min(all.left, still.span.left);
        all.right = std::max(all.right, still.span.right);
        all.bottom = std::min(all.bottom, still.span.bottom);
        all.top = std::max(all.top, still.span.top);
    }
    return all;
}

// Whole in every still, its middle within 5 % of the picture's; in a square or wide picture
// at least 80 % of the height in every still, and in an upright one (where the width holds
// the character back) at least 80 % of the width over the stills. Its reach over the stills
// is centred across the width, whatever one still's gesture does.
void ExpectFramed(const std::vector<Still>& stills) {
    ASSERT_FALSE(stills.empty());
    const double width = stills[0].width, height = stills[0].height;
    for (const Still& still : stills) {
        SCOPED_TRACE(Describe(still));
        ASSERT_FALSE(still.span.empty);
        const PixelSpan& s = still.span;
        if (width >= height) {
            EXPECT_GE((s.top - s.bottom) / height, 0.8);
        }
        EXPECT_LE(std::abs((s.top + s.bottom) / 2.0 - height / 2.0), 0.05 * height);
        EXPECT_GE(s.left, 1.0);
        EXPECT_LE(s.right, width - 1.0);
        EXPECT_GE(s.bottom, 0.0);
        EXPECT_LE(s.top, height);
    }
    const PixelSpan all = Union(stills);
    SCOPED_TRACE(Describe({all, int(width), int(height)}));
    if (width < height) {
        EXPECT_GE((all.right - all.left) / width, 0.8);
    }
    EXPECT_LE(std::abs((all.left + all.right) / 2.0 - width / 2.0), 0.05 * width);
}

// The guard at a twentieth of its size (about 3.6 units tall, smaller than a rat) and at
// forty times (some 2900 units, taller than any creature of the game) fills the picture.
TEST(FitPlacement, MuchSmallerAndMuchLargerCharactersFillThePicture) {
    for (const float factor : {0.05f, 40.0f}) {
        SCOPED_TRACE(factor);
        FramedModel model(ScaledModel(demo::GuardModel(), factor), demo::kGuardSingSequence);
        for (const Picture& picture : kPictures) {
            ExpectFramed(model.Stills(picture, 12));
        }
    }
}

// A model long and low, like a vehicle, is held by the picture's width.
TEST(FitPlacement, LongLowModelIsHeldByTheWidth) {
    ModelDesc desc = ScaledModel(demo::GuardModel(), 1.0f);
    for (BodyPartDesc& part : desc.bodyParts) {
        for (SubModelDesc& sub : part.subModels) {
            for (Float3& v : sub.vertices) {
                v = {v.x, v.y * 12.0f, v.z * 0.5f}; // y turns onto the screen's width
            }
        }
    }
    FramedModel model(desc, demo::kGuardSingSequence);
    for (const Picture& picture : kPictures) {
        for (const Still& still : model.Stills(picture, 4)) {
            SCOPED_TRACE(Describe(still));
            const PixelSpan& s = still.span;
            EXPECT_GE((s.right - s.left) / still.width, 0.8);
            EXPECT_GE(s.left, 1.0);
            EXPECT_LE(s.right, still.width - 1.0);
            EXPECT_LE(std::abs((s.top + s.bottom) / 2.0 - still.height / 2.0), 0.05 * still.height);
        }
    }
}

TEST(FitPlacement, KeepsTheTurnItIsGiven) {
    ModelExtent extent;
    extent.empty = false;
    extent.lowest = Vec3{{-10, -10, 0}};
    extent.highest = Vec3{{10, 10, 72}};
    const FittedPlacement fitted = FitPlacement(extent, {275.0f, -90.0f}, 50.0, 16.0 / 9.0);
    EXPECT_EQ(fitted.placement.angleY, 275.0f);
    EXPECT_EQ(fitted.placement.angleX, -90.0f);
    EXPECT_GT(fitted.heightFill, 0.8);
    EXPECT_LE(fitted.heightFill, kFittedHeight);
}

// The start-up scene's stills through that view, over the song of character c, the mouth
// opening and closing.
std::vector<PixelSpan> StartUpStills(int c, const PictureView& view, int count) {
    const SceneLook look{0, 128, 128, c, 0, 3};
    std::vector<PixelSpan> stills;
    ModelInstance saved = characterInstances[c];
    for (int i = 0; i < count; ++i) {
        ResetGl();
        glViewport(view.viewport.x, view.viewport.y, view.viewport.width, view.viewport.height);
        SetPerspectiveProjection(view.fovY, view.aspect);
        DrawScene(look);
        stills.push_back(SpanOf(ProjectRecordedTriangles()));
        PutMouth(characterInstances[c], float(i % 4) * 8.0f);
        StepFrame(characterInstances[c], 0.1f);
    }
    characterInstances[c] = saved;
    return stills;
}

// The three as start-up places them, in an upright picture: a band across the width that
// sees what the square window sees and a little more to the sides where the character
// needs it; whole across the width in every still of their songs, and no smaller than the
// width allows: a band a little wider (seeing less to the sides) cuts into one of the
// stills, unless the square window's own width already holds the character.
TEST(UprightStartUpView, TheThreeStayWholeAcrossTheWidth) {
    const ModelDesc descs[3] = {demo::ScientistModel(), demo::GuardModel(), demo::GmanModel()};
    const int sequences[3] = {demo::kScientistSingSequence, demo::kGuardSingSequence,
                              demo::kGmanSingSequence};
    const Picture picture{1080, 1920};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        TestCharacter character(descs[c]);
        ModelInstance& instance = character.instance();
        for (int slot = 0; slot < 4; ++slot) {
            PutController(instance, slot, 0.0f);
        }
        ChooseSequence(instance, sequences[c]);
        if (c == 0) {
            PutBodyValue(instance, 1, 0);
        }
        characterInstances[c] = instance;
        FillCharacterPlacement();
        const PictureView view = StartUpView(characterInstances[c], characterPlacement[c], 0.01f,
                                             picture.width, picture.height);
        EXPECT_EQ(view.fovY, 50.0);
        EXPECT_EQ(view.viewport.x, 0);
        EXPECT_EQ(view.viewport.width, picture.width);
        EXPECT_LE(view.viewport.height, picture.width); // at least the square's width
        EXPECT_GE(view.viewport.height, picture.width * 2 / 3);
        EXPECT_NEAR(view.viewport.y * 2 + view.viewport.height, picture.height, 1);
        for (const PixelSpan& span : StartUpStills(c, view, 40)) {
            ASSERT_FALSE(span.empty);
            EXPECT_GE(span.left, 1.0);
            EXPECT_LE(span.right, picture.width - 1.0);
            EXPECT_GE(span.bottom, view.viewport.y - 1e-6);
            EXPECT_LE(span.top, view.viewport.y + view.viewport.height + 1e-6);
        }
        if (view.viewport.height < picture.width) {
            PictureView taller = view;
            taller.viewport.height = std::min(picture.width, view.viewport.height * 21 / 20);
            taller.aspect = double(picture.width) / taller.viewport.height;
            bool cut = false;
            for (const PixelSpan& span : StartUpStills(c, taller, 40)) {
                cut = cut || span.left < 1.0 || span.right > picture.width - 1.0;
            }
            EXPECT_TRUE(cut) << view.viewport.height;
        }
        characterInstances[c] = ModelInstance{};
    }
}

// Square and wide pictures keep the start-up view whatever the character: the whole picture
// at 50 degrees.
TEST(UprightStartUpView, SquareAndWidePicturesKeepTheStartUpView) {
    TestCharacter character(demo::GuardModel());
    FillCharacterPlacement();
    for (const Picture& picture : {Picture{512, 512}, Picture{1920, 1080}}) {
        const PictureView view = StartUpView(character.instance(), characterPlacement[1], 0.01f,
                                             picture.width, picture.height);
        EXPECT_EQ(view.viewport.x, 0);
        EXPECT_EQ(view.viewport.y, 0);
        EXPECT_EQ(view.viewport.width, picture.width);
        EXPECT_EQ(view.viewport.height, picture.height);
        EXPECT_EQ(view.fovY, 50.0);
        EXPECT_EQ(view.aspect, double(picture.width) / picture.height);
    }
}

} // namespace
