// A model the user names: a member of the game or a file on disk with its companions; what
// goes wrong is told in one line.
#include "scene/given_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "archive/pak_archive.h"
#include "model/mesh_drawing.h"
#include "model/model_loading.h"
#include "tests/core/model/small_models.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/hostile_models.h"
#include "tests/support/seam_recorder.h"
#include "tests/support/sized_models.h"
#include "tests/support/test_archive.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace modelwriter;

// The small model with a second sequence that lies in sequence group 1.
ModelDesc GroupedModel() {
    // The second sequence copies the first, so the two differ only in label and group. With a
    // group count of 2, WriteModel puts the far sequence's data in files.groups[1], which a test
    // may write beside the main file or leave out.
    ModelDesc desc = SmallModel();
    SequenceDesc far = desc.sequences[0];
    far.label = "far";
    far.group = 1;
    desc.sequences.push_back(far);
    desc.sequenceGroupCount = 2;
    return desc;
}

// Gives each test an empty folder of its own and one instance to load into. The process id in the
// folder's name keeps test processes running at the same time apart, and SetUp clears what an
// earlier process with the same id may have left.
class GivenModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tobble_given_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ResetGl();
        RecordedMessageBoxes().clear();
        instance_ = ModelInstance{};
    }
    void TearDown() override {
        // Runs after refused loads too, so ReleaseCharacter has to accept an instance that holds
        // nothing. The folder goes last, once the archive inside it is closed.
        ReleaseCharacter(instance_);
        P_ClosePak();
        P_ReleaseDirectory();
        fs::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // The ASSERT leaves only this helper: after a failed open the calling test is marked failed
    // but still runs on.
    void OpenArchiveOf(const std::vector<PakMember>& members) {
        WriteBytes(dir_ / "pak0.pak", WritePak(members));
        ASSERT_EQ(OpenTestArchive(Path("pak0.pak")), "");
    }
    // Resolves and loads in one step, always into instance_. A null game means there is no game
    // folder to look in, so only a file on disk can be found.
    bool Load(const std::string& given, const GameFolder* game, std::string& why) {
        return LoadGivenModel(instance_, ResolveGivenModel(given), game, why);
    }

    fs::path dir_;
    ModelInstance instance_{};
};

// A loose file whose texture companion is spelt in other letter case than the name given.
TEST_F(GivenModelTest, LooseFileWithItsTextureCompanion) {
    // Neither file on disk is spelt as asked: tiny.mdl has to find Tiny.MDL, and its companion has
    // to be found as tinyt.mdl. On a case-sensitive file system an exact lookup would miss both.
    ModelDesc desc = SmallModel();
    desc.texturesInCompanion = true;
    const ModelFiles files = WriteModel(desc);
    WriteBytes(dir_ / "Tiny.MDL", files.main);
    WriteBytes(dir_ / "tinyt.mdl", files.textures);

    const GivenModel model = ResolveGivenModel(Path("tiny.mdl"));
    EXPECT_TRUE(model.onDisk);
    EXPECT_EQ(model.folder, dir_.string());
    // The name comes back in the spelling found on disk, not the one given.
    EXPECT_EQ(model.name, "Tiny.MDL");
    std::string why;
    ASSERT_TRUE(LoadGivenModel(instance_, model, nullptr, why)) << why;
    EXPECT_TRUE(instance_.usable);
    // Two separate blocks show that the textures came from the companion and not from the main
    // file.
    EXPECT_NE(instance_.textureFile.bytes, instance_.header.bytes);
    EXPECT_EQ(GlCallsNamed("gluBuild2DMipmaps").size(), 1u); // the companion's one skin

    // Drops the calls made while loading, so that the count below holds only what drawing sends:
    // three vertices, one triangle.
    ResetGl();
    RenderCharacter(instance_);
    EXPECT_EQ(GlCallsNamed("glVertex3f").size(), 3u);
}

TEST_F(GivenModelTest, MemberOfTheArchiveWhateverItsCase) {
    OpenArchiveOf({{"models/Grunt.mdl", WriteModel(SmallModel()).main}});
    const GameFolder game{dir_.string(), Path("pak0.pak")};
    std::string why;
    // A name that matches no file from the working directory is not an error yet; it stays marked
    // as not on disk and is looked up in the game when loaded.
    EXPECT_FALSE(ResolveGivenModel("models/grunt.mdl").onDisk);
    ASSERT_TRUE(Load("models/grunt.mdl", &game, why)) << why;
    EXPECT_TRUE(instance_.usable);
}

// Each character reads in a reading of its own, so one member may serve twice.
TEST_F(GivenModelTest, TheSameMemberLoadsTwice) {
    OpenArchiveOf({{"models/grunt.mdl", WriteModel(SmallModel()).main}});
    const GameFolder game{dir_.string(), Path("pak0.pak")};
    std::string why;
    ASSERT_TRUE(Load("models/grunt.mdl", &game, why)) << why;
    // The first character is still loaded here, so both hold the member at once. This one is local
    // and TearDown doesn't know it, hence the release by hand.
    ModelInstance second{};
    ASSERT_TRUE(LoadGivenModel(second, ResolveGivenModel("models/grunt.mdl"), &game, why)) << why;
    ReleaseCharacter(second);
}

// No archive is opened here: the member is found as a loose file under the game folder, although
// both its folder and its file name are given in another letter case.
TEST_F(GivenModelTest, MemberOfLooseGameFiles) {
    fs::create_directories(dir_ / "valve" / "models");
    WriteBytes(dir_ / "valve" / "models" / "grunt.mdl", WriteModel(SmallModel()).main);
    const GameFolder game{Path("valve"), ""};
    std::string why;
    ASSERT_TRUE(Load("MODELS/Grunt.mdl", &game, why)) << why;
}

// One refused input: how to set it up, how to name it, and the text its reason must contain. That
// text is matched as a substring, so the full line may say more, such as a path.
struct BadCase {
    const char* label;
    std::function<void(const fs::path& dir)> write; // files beside or in the archive
    bool archive;                                   // look the name up in dir/pak0.pak
    const char* given;                              // relative to dir unless archive
    const char* why;                                // a part of the one line
};

TEST_F(GivenModelTest, BadInputGivesOneLineNamingWhy) {
    const BadCase cases[] = {
        {"missing member", [](const fs::path&) {}, true, "models/none.mdl",
         "the game holds no member of that name"},
        {"no such file and no game", [](const fs::path&) {}, false, "none.mdl",
         "no such file, and no game folder to find it in"},
        {"short file", [](const fs::path& d) { WriteBytes(d / "short.mdl", Bytes(100, 7)); }, false,
         "short.mdl", "not a model file: 100 bytes, shorter than a model's header"},
        {"text", [](const fs::path& d) { WriteBytes(d / "notes.mdl", Bytes(5000, 'a')); }, false,
         "notes.mdl", "not a model file, or a damaged one"},
        {"damaged member",
         [](const fs::path& d) {
             Bytes main = WriteModel(SmallModel()).main;
             // 1 << 30 is 1,073,741,824, an offset far past the end of so small a file, while the
             // rest of the header stays as written.
             PutI32(main, mdl::kBodyPartOffset, 1 << 30);
             WriteBytes(d / "pak0.pak", WritePak({{"models/bad.mdl", main}}));
         },
         true, "models/bad.mdl", "not a model file, or a damaged one"},
        {"frame budget",
         [](const fs::path& d) { WriteBytes(d / "dear.mdl", hostile::SharedBodyParts(40000, 30)); },
         false, "dear.mdl", "refused by the load-time check: a frame would take"},
        {"texels",
         [](const fs::path& d) { WriteBytes(d / "skins.mdl", hostile::ManyTextures(65)); }, false,
         "skins.mdl", "refused by the load-time check: its skins resample to more than"},
        {"missing texture companion",
         [](const fs::path& d) {
             ModelDesc desc = SmallModel();
             desc.texturesInCompanion = true;
             // Only the main file is written, so the companion it calls for, its own name with a T
             // added, can't be found.
             WriteBytes(d / "bare.mdl", WriteModel(desc).main);
         },
         false, "bare.mdl", "its texture companion bareT.mdl: missing or unreadable"},
        {"damaged texture companion",
         [](const fs::path& d) {
             ModelDesc desc = SmallModel();
             desc.texturesInCompanion = true;
             ModelFiles files = WriteModel(desc);
             // The main file stays whole and only the companion is damaged, so the reason has to
             // name tornT.mdl and not torn.mdl.
             PutI32(files.textures, mdl::kTextureOffset, 1 << 30);
             WriteBytes(d / "torn.mdl", files.main);
             WriteBytes(d / "tornT.mdl", files.textures);
         },
         false, "torn.mdl", "its texture companion tornT.mdl: not a model file, or a damaged one"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        c.write(dir_);
        const GameFolder game{dir_.string(), Path("pak0.pak")};
        const GameFolder* gameUsed = nullptr;
        std::string given = c.given;
        if (c.archive) {
            // The missing-member case writes no archive. One with an unrelated member is made
            // here, so that the lookup of the name is what fails and not the opening of the
            // archive.
            if (!fs::exists(dir_ / "pak0.pak")) {
                WriteBytes(dir_ / "pak0.pak", WritePak({{"models/other.mdl", Bytes(300, 1)}}));
            }
            ASSERT_EQ(OpenTestArchive(Path("pak0.pak")), "");
            gameUsed = &game;
        } else {
            // Without the archive the name becomes a full path into the test's folder, and
            // gameUsed stays null.
            given = Path(c.given);
        }
        std::string why;
        EXPECT_FALSE(Load(given, gameUsed, why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        // A refused load must leave nothing behind: the next case loads into the same instance
        // without releasing it first.
        EXPECT_FALSE(instance_.usable);
        EXPECT_FALSE(instance_.header);
        // The reason reaches the caller through why alone, with no message box raised on the way.
        EXPECT_TRUE(RecordedMessageBoxes().empty());
        P_ClosePak();
        P_ReleaseDirectory();
        // The next case must not find this archive, since the check above would then keep it.
        // Removing a file that isn't there is no error, so cases without an archive pass through
        // here too.
        fs::remove(dir_ / "pak0.pak");
    }
}

TEST_F(GivenModelTest, ChoicesOutsideTheModelAreRefused) {
    // Two body parts of two sub-models each, weights 2 and 1: four bodies.
    ModelDesc desc = GroupedModel();
    desc.bodyParts[0].subModels.push_back(desc.bodyParts[0].subModels[0]);
    // The copy is taken before base is set to 2, so the second part keeps the weight 1. Body 3 is
    // then 1 * 2 + 1 * 1, the second sub-model in both parts.
    desc.bodyParts.push_back(desc.bodyParts[0]);
    desc.bodyParts[0].base = 2;
    const ModelFiles files = WriteModel(desc);
    // The group companion is deliberately not written: sequence 1 is within range, yet its data
    // can't be had.
    WriteBytes(dir_ / "four.mdl", files.main);
    std::string why;
    ASSERT_TRUE(Load(Path("four.mdl"), nullptr, why)) << why;

    // The choices are sequence, skin and body in that order, and -1 leaves one unmade, so each row
    // has a single reason to be refused.
    const struct {
        ModelChoices choices;
        const char* why;
    } cases[] = {
        {{2, -1, -1}, "--sequence 2: the model has 2 sequences (0..1)"},
        {{-1, 1, -1}, "--skin 1: the model has 1 skin families (0..0)"},
        {{-1, -1, 4}, "--body 4: the model has 4 bodies (0..3)"},
        {{1, -1, -1}, "sequence 1 lies in its companion ...01.mdl, which is missing"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(ApplyModelChoices(instance_, c.choices, reason));
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
    }
    // The same instance still takes valid choices after four refusals; 3 is the highest of the
    // four bodies.
    ASSERT_TRUE(ApplyModelChoices(instance_, {0, 0, 3}, why)) << why;
    EXPECT_EQ(instance_.body, 3);
    EXPECT_EQ(instance_.sequence, 0);
}

TEST_F(GivenModelTest, SequenceOfAGroupCompanionBesideTheFile) {
    const ModelFiles files = WriteModel(GroupedModel());
    WriteBytes(dir_ / "far.mdl", files.main);
    // Group 1 is looked for under the model's name with 01 added, here too whatever the letter
    // case.
    WriteBytes(dir_ / "FAR01.MDL", files.groups[1]);
    std::string why;
    ASSERT_TRUE(Load(Path("far.mdl"), nullptr, why)) << why;
    // Loading succeeds even when a group companion is missing; it is choosing a sequence of that
    // group that needs the file.
    ASSERT_TRUE(ApplyModelChoices(instance_, {1, -1, -1}, why)) << why;
    EXPECT_EQ(instance_.sequence, 1);
    EXPECT_TRUE(instance_.groupFiles[1]);
}

// Without a mouth the character still draws and its animation still runs.
TEST_F(GivenModelTest, ModelWithoutAMouthDrawsAndAnimates) {
    ModelDesc desc = SmallModel();
    // Moving the controller to slot 1 is the only change to the small model, and it is enough to
    // leave it without a mouth.
    desc.controllers[0].slot = 1;
    WriteBytes(dir_ / "mute.mdl", WriteModel(desc).main);
    std::string why;
    ASSERT_TRUE(Load(Path("mute.mdl"), nullptr, why)) << why;
    ASSERT_TRUE(ApplyModelChoices(instance_, {}, why)) << why;
    EXPECT_FALSE(HasMouth(instance_));
    PutMouth(instance_, 20.0f);
    // The setting stays at 0 although 20 was asked for.
    EXPECT_EQ(instance_.mouthSetting, 0);
    StepFrame(instance_, 0.1f);
    // A step of 0.1 seconds gives frame 1, so the sequence runs at 10 frames a second.
    EXPECT_FLOAT_EQ(instance_.frame, 1.0f);
    ResetGl();
    RenderCharacter(instance_);
    EXPECT_EQ(GlCallsNamed("glVertex3f").size(), 3u);

    // The unchanged small model does have a mouth, which shows that HasMouth isn't simply false
    // for each model.
    ModelInstance singer{};
    WriteBytes(dir_ / "singer.mdl", WriteModel(SmallModel()).main);
    ASSERT_TRUE(LoadGivenModel(singer, ResolveGivenModel(Path("singer.mdl")), nullptr, why));
    EXPECT_TRUE(HasMouth(singer));
    ReleaseCharacter(singer);
}

} // namespace
