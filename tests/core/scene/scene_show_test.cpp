// What a picture shows: the start-up scene of one of the three, or characters framed on a
// stage, set up from the demo game and from files named by the user.
#include "scene/scene_show.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/gl_api.h"
#include "scene/gl_state.h"
#include "tests/core/model/small_models.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/recorded_projection.h"
#include "tests/support/seam_recorder.h"
#include "tests/support/sized_models.h"
#include "tools/demo/demo_content.h"

namespace {

namespace fs = std::filesystem;
using namespace modelwriter;

// The small model with a second sequence in which the jaw bone stands elsewhere.
ModelDesc TwoSequenceModel() {
    // The second sequence is a copy of the first, changed in its label and in one channel of bone
    // 1. Both play in the same model with the same mesh, so a difference between their pictures
    // comes from that channel.
    ModelDesc desc = SmallModel();
    SequenceDesc other = desc.sequences[0];
    other.label = "other";
    other.blends[0].bones[1][0].runs = {{3, {40}}};
    desc.sequences.push_back(other);
    return desc;
}

// The folder of models is written once and shared by the tests, while each test gets its own game_
// and show_. The GL recorder, the message boxes and stageInstances are global, so they have to be
// reset or released around each use.
class SceneShowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Clearing it first removes what an earlier run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("tobble_show_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        ASSERT_TRUE(demo::WriteDemoContent(dir_.string()));
        WriteBytes(dir_ / "two.mdl", WriteModel(TwoSequenceModel()).main);
        ModelDesc mute = SmallModel();
        // Moving the controller to slot 1 is enough for the model to count as one without a mouth.
        // The file name is written in mixed case on purpose: a test asks for it as mute.mdl.
        mute.controllers[0].slot = 1;
        WriteBytes(dir_ / "Mute.MDL", WriteModel(mute).main);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }
    void SetUp() override {
        ResetGl();
        RecordedMessageBoxes().clear();
        std::string reason;
        ASSERT_TRUE(FindGameFolder(dir_.string(), game_, reason)) << reason;
    }
    // This also runs after tests that have already released the show or never set one up, so
    // ReleaseShow must accept an empty show.
    void TearDown() override { ReleaseShow(show_); }

    // Sets the show up as a front-end does: the picture prepared, the game's members open.
    bool SetUp(ShowRequest request, std::string& why, std::vector<std::string>& notes,
               bool withGame = true) {
        // A width of 0 stands for a size not chosen, and then the height is replaced too. The
        // request is a copy, so the caller's own stays as it was.
        if (request.width == 0) {
            request.width = 1920;
            request.height = 1080;
        }
        // This overwrites the look in the request, so tests vary subjects, size and flags, not the
        // look.
        request.look = {0, 128, 128, 0, 0, 3};
        PrepareDrawing(request.width, request.height);
        ResetGl(); // what the set-up itself calls from here on
        // Without a game the members are not opened and SetUpShow gets a null pointer, which it
        // must answer with a reason when a subject needs the game.
        if (withGame && !OpenGameMembers(game_, nullptr)) {
            why = "cannot open the game";
            return false;
        }
        return SetUpShow(show_, request, withGame ? &game_ : nullptr, why, notes);
    }
    static ShowRequest Request(std::vector<ShowSubject> subjects) {
        ShowRequest request;
        request.subjects = std::move(subjects);
        return request;
    }
    // A subject is either one of the three, by index, or a model by name with -1 as its index.
    static ShowSubject Character(int c) { return {c, ""}; }
    static ShowSubject Model(const std::string& name) { return {-1, name}; }
    static std::string File(const char* name) { return (dir_ / name).string(); }

    static fs::path dir_;
    GameFolder game_;
    Show show_;
};

fs::path SceneShowTest::dir_;

// One of the three without --fit is the start-up scene, in the start-up view of a wide
// picture: it sets no viewport or projection of its own.
TEST_F(SceneShowTest, OneOfTheThreeIsTheStartUpScene) {
    std::string why;
    std::vector<std::string> notes;
    ASSERT_TRUE(SetUp(Request({Character(1)}), why, notes)) << why;
    EXPECT_FALSE(show_.staged);
    EXPECT_EQ(show_.look.character, 1);
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(GlCallsNamed("glViewport").empty());
    EXPECT_TRUE(GlCallsNamed("gluPerspective").empty());
    ResetGl();
    DrawShow(show_);
    // The calls are copied because the recorder is emptied before the second drawing. Both
    // drawings must match call for call, so DrawShow may not add anything to DrawScene or change
    // the pose.
    const std::vector<GlCall> drawn = GlCalls();
    ResetGl();
    DrawScene(show_.look);
    // A fatal check, so that the loop below can't index past the shorter list.
    ASSERT_EQ(drawn.size(), GlCalls().size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].name, GlCalls()[i].name);
        EXPECT_EQ(drawn[i].args, GlCalls()[i].args);
    }
}

// Upright, the start-up scene is drawn in its band across the width.
TEST_F(SceneShowTest, UprightStartUpSceneDrawsInItsBand) {
    std::string why;
    std::vector<std::string> notes;
    ShowRequest request = Request({Character(1)});
    request.width = 540;
    request.height = 960;
    ASSERT_TRUE(SetUp(request, why, notes)) << why;
    // The helper empties the recorder before SetUpShow, so this viewport and the projection below
    // come from the set-up and not from a drawing.
    const std::vector<GlCall> viewports = GlCallsNamed("glViewport");
    ASSERT_EQ(viewports.size(), 1u);
    const PictureViewport& band = show_.view.viewport;
    EXPECT_EQ(viewports[0].args,
              (std::vector<double>{0, double(band.y), 540, double(band.height)}));
    EXPECT_LE(band.height, 540);
    const std::vector<GlCall> projections = GlCallsNamed("gluPerspective");
    ASSERT_EQ(projections.size(), 1u);
    // The 50-degree field of view stays and the aspect follows the band: a band 540 high would
    // give 540 / 540 = 1.
    EXPECT_EQ(projections[0].args, (std::vector<double>{50.0, 540.0 / band.height, 0.1, 10.0}));
}

TEST_F(SceneShowTest, ANamedModelIsFramedOnAStage) {
    std::string why;
    std::vector<std::string> notes;
    // A model named by a file on disk needs no game, so none is passed.
    ASSERT_TRUE(SetUp(Request({Model(File("two.mdl"))}), why, notes, false)) << why;
    EXPECT_TRUE(show_.staged);
    ASSERT_EQ(show_.stage.count, 1);
    EXPECT_EQ(show_.stage.slots[0].turn.angleY, kModelTurn.angleY);
    EXPECT_GT(show_.stage.slots[0].fit.heightFill, 0.0);
    // A single subject gets the whole default width.
    EXPECT_EQ(show_.stage.slots[0].viewport.width, 1920);
    EXPECT_TRUE(notes.empty());
}

// --sequence chooses what the model plays: other poses, other pictures.
TEST_F(SceneShowTest, SequenceOneDrawsOtherwiseThanSequenceZero) {
    std::vector<std::vector<double>> drawn;
    for (const int sequence : {0, 1}) {
        std::string why;
        std::vector<std::string> notes;
        ShowRequest request = Request({Model(File("two.mdl"))});
        request.choices.sequence = sequence;
        ASSERT_TRUE(SetUp(request, why, notes, false)) << why;
        EXPECT_EQ(stageInstances[0].sequence, sequence);
        // Emptied after the set-up, so that the vertices collected below are those of one drawing.
        ResetGl();
        DrawShow(show_);
        drawn.emplace_back();
        // The coordinates of all vertices go into one flat list per sequence, three numbers a
        // call, which makes the two pictures comparable as wholes.
        for (const GlCall& call : GlCallsNamed("glVertex3f")) {
            drawn.back().insert(drawn.back().end(), call.args.begin(), call.args.end());
        }
        // The next round sets up the same show_ again, so this one is released first rather than
        // left to TearDown.
        ReleaseShow(show_);
    }
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST_F(SceneShowTest, AModelWithoutAMouthIsToldOf) {
    std::string why;
    std::vector<std::string> notes;
    ASSERT_TRUE(SetUp(Request({Model(File("mute.mdl"))}), why, notes, false)) << why;
    // The missing mouth is a note and not a failure: the set-up still succeeds. The name is
    // spelled as it was asked for, not as the file is on disk.
    EXPECT_EQ(notes, (std::vector<std::string>{"mute has no mouth and will not sing"}));
}

// The three with --fit, and together, stand on the stage turned as start-up turns them.
TEST_F(SceneShowTest, TheThreeFittedAndTogether) {
    std::string why;
    std::vector<std::string> notes;
    ShowRequest fitted = Request({Character(1)});
    fitted.fit = true;
    ASSERT_TRUE(SetUp(fitted, why, notes)) << why;
    ASSERT_TRUE(show_.staged);
    EXPECT_EQ(show_.stage.slots[0].turn.angleY, 275.0f);
    ReleaseShow(show_);

    ShowRequest together =
        Request({Character(0), Character(1), Character(2), Model(File("two.mdl"))});
    together.together = true;
    ASSERT_TRUE(SetUp(together, why, notes)) << why;
    ASSERT_EQ(show_.stage.count, 4);
    // Slots follow the order of the subjects, so the named model is last. Four share 1920 pixels
    // at 480 each, and the fourth starts at 1440.
    EXPECT_EQ(show_.stage.slots[3].viewport.x, 3 * 1920 / 4);
    ResetGl();
    DrawShow(show_);
    EXPECT_EQ(GlCallsNamed("glViewport").size(), 4u);
    // glClear ignores the viewport, so clearing once per slot would wipe the characters already
    // drawn.
    EXPECT_EQ(GlCallsNamed("glClear").size(), 1u);
}

TEST_F(SceneShowTest, BadSubjectsGiveOneLineAndLeaveNothing) {
    const struct {
        ShowSubject subject;
        bool withGame;
        std::string why;
    } cases[] = {
        {Model("models/nothing.mdl"), true,
         "--model models/nothing.mdl: the game holds no member of that name"},
        {Model("nothing.mdl"), false,
         "--model nothing.mdl: no such file, and no game folder to find it in"},
        {Character(2), false, "the g-man needs a game folder"},
    };
    for (const auto& c : cases) {
        std::string why;
        std::vector<std::string> notes;
        ShowRequest request = Request({c.subject});
        request.together = true;
        // A game that fails to open would return false as well; comparing the text below tells
        // that apart from the failure meant here.
        EXPECT_FALSE(SetUp(request, why, notes, c.withGame));
        EXPECT_EQ(why, c.why);
        // Checked before ReleaseShow, so it is SetUpShow itself that must give back what it loaded
        // before it failed.
        for (const ModelInstance& instance : stageInstances) {
            EXPECT_FALSE(instance.header);
        }
        ReleaseShow(show_);
    }
}

TEST_F(SceneShowTest, SubjectNames) {
    // The name drops the folders and the extension, whatever the extension's case, and keeps the
    // case of the rest. A name with neither comes back unchanged.
    EXPECT_EQ(SubjectName(Character(0)), "scientist");
    EXPECT_EQ(SubjectName(Character(2)), "g-man");
    EXPECT_EQ(SubjectName(Model("models/hgrunt.mdl")), "hgrunt");
    EXPECT_EQ(SubjectName(Model("/tmp/Big.MDL")), "Big");
    EXPECT_EQ(SubjectName(Model("odd")), "odd");
}

// The listing needs no GL: nothing is uploaded.
TEST_F(SceneShowTest, DescribesAModelWithoutGl) {
    // The members are opened here directly, because the fixture's own helper would also prepare a
    // drawing.
    ASSERT_TRUE(OpenGameMembers(game_, nullptr));
    std::string listing, why;
    ResetGl();
    // The archive holds models/barney.mdl, so this also checks that members are found whatever
    // their case.
    ASSERT_TRUE(DescribeGivenModel("models/BARNEY.mdl", &game_, listing, why)) << why;
    EXPECT_NE(listing.find("sequences: "), std::string::npos) << listing;
    EXPECT_NE(listing.find("mouth: yes"), std::string::npos) << listing;
    EXPECT_TRUE(GlCalls().empty());
}

} // namespace
