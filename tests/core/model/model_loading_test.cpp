/*
 * Characters are loaded here from archives written to temporary files, and the tests check the
 * images kept, the skins uploaded and whether the character is usable. A test builds model bytes
 * with the writer, sometimes patches single fields, opens the archive through the fixture and then
 * reads the instance or the recorded GL calls. An image from LoadModelFile is freed by the test,
 * while those of LoadCharacter are given back by ReleaseCharacter. Tests that loop over several
 * archives call TearDown themselves between rounds, so that archive, instance and recorders start
 * afresh.
 */
#include "model/model_loading.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/pak_archive.h"
#include "tests/core/model/small_models.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/seam_recorder.h"
#include "tests/support/test_archive.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

using modelwriter::Bytes;
using modelwriter::PakMember;

constexpr const char* kMain = "models/scientist.mdl";

class ModelLoadingTest : public ::testing::Test {
protected:
    // Writes the archive to a file of its own and opens it as start-up does.
    void OpenArchive(const std::vector<PakMember>& members) {
        WriteArchive(modelwriter::WritePak(members));
    }
    void WriteArchive(const Bytes& archive) {
        // mkstemp writes the chosen name over the X letters, so this must be a writable array and
        // not a pointer to a literal.
        char name[] = "/tmp/tobble_loading_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, archive.data(), archive.size()), ssize_t(archive.size()));
        close(fd);
        // The path is stored before the archive is opened, so TearDown removes the file even when
        // opening fails.
        path_ = name;
        ASSERT_EQ(OpenTestArchive(path_), "");
        // Clearing the recorders last means that later counts come from loading models and not
        // from opening the archive.
        ResetGl();
        RecordedMessageBoxes().clear();
    }
    // Looping tests call this directly and the framework calls it once more at the end, so each
    // step has to bear a second run. The emptied path keeps the file from being removed twice.
    void TearDown() override {
        ReleaseCharacter(instance_);
        P_ClosePak();
        P_ReleaseDirectory();
        if (!path_.empty()) {
            std::remove(path_.c_str());
            path_.clear();
        }
        ResetGl();
        RecordedMessageBoxes().clear();
    }

    // The widths of the skins uploaded so far, in upload order.
    static std::vector<double> UploadedWidths() {
        std::vector<double> widths;
        for (const GlCall& call : GlCallsNamed("gluBuild2DMipmaps")) {
            // The third argument of gluBuild2DMipmaps is the width.
            widths.push_back(call.args[2]);
        }
        return widths;
    }

    // An image that was not loaded never matches. The lengths are compared before the bytes, so
    // memcmp stays inside both buffers.
    static bool SameBytes(const ModelFile& image, const Bytes& bytes) {
        return image && image.length == std::int32_t(bytes.size()) &&
               std::memcmp(image.bytes, bytes.data(), bytes.size()) == 0;
    }

    ModelInstance instance_{};
    std::string path_;
};

// A second skin of another width tells the two files' uploads apart.
modelwriter::ModelDesc WithTwoSkins(bool inCompanion) {
    modelwriter::ModelDesc desc = SmallModel();
    modelwriter::TextureDesc wide = desc.textures[0];
    wide.width = 8;
    wide.pixels.assign(16, 3);
    desc.textures.push_back(wide);
    desc.texturesInCompanion = inCompanion;
    return desc;
}

TEST_F(ModelLoadingTest, MainFileWithSkinsIsItsOwnTextureFile) {
    const auto files = modelwriter::WriteModel(SmallModel());
    // The decoy stands under the companion's name and has a second skin of width 8. Reading it by
    // mistake would show up as a further upload.
    const auto decoy = modelwriter::WriteModel(WithTwoSkins(false));
    OpenArchive({{kMain, files.main}, {"models/scientistT.mdl", decoy.main}});

    LoadCharacter(instance_, kMain);

    ASSERT_TRUE(instance_.header);
    // Both fields point at the same memory, so a release must free it once and not through each
    // field.
    EXPECT_EQ(instance_.textureFile.bytes, instance_.header.bytes);
    EXPECT_EQ(UploadedWidths(), (std::vector<double>{4}));
    EXPECT_TRUE(instance_.usable);
}

TEST_F(ModelLoadingTest, TextureCompanionIsReadAndOnlyItsSkinsAreUploaded) {
    const auto files = modelwriter::WriteModel(WithTwoSkins(true));
    OpenArchive({{kMain, files.main}, {"models/scientistT.mdl", files.textures}});

    LoadCharacter(instance_, kMain);

    ASSERT_TRUE(instance_.textureFile);
    EXPECT_NE(instance_.textureFile.bytes, instance_.header.bytes);
    EXPECT_EQ(instance_.textureFile.length, std::int32_t(files.textures.size()));
    // The main file holds no skins in this case, so both widths come from the companion.
    EXPECT_EQ(UploadedWidths(), (std::vector<double>{4, 8}));
    EXPECT_TRUE(SameBytes(instance_.header, files.main)); // nothing written into the main file
    EXPECT_TRUE(instance_.usable);
}

TEST_F(ModelLoadingTest, UploadsOnlyWithATextureOffsetAndAPositiveCount) {
    const auto files = modelwriter::WriteModel(SmallModel());
    // The offset is the real one, so each failing case breaks a single condition: an offset of 0,
    // a count of 0 or a negative count.
    const std::int32_t table = GetI32(files.main, mdl::kTextureOffset);
    struct Case {
        std::int32_t count, offset;
        std::size_t uploads;
    } const cases[] = {{1, table, 1}, {1, 0, 0}, {0, table, 0}, {-1, table, 0}};
    for (const Case& c : cases) {
        // Each round patches a fresh copy, so no case inherits the fields of the one before.
        Bytes main = files.main;
        PutI32(main, mdl::kTextureCount, c.count);
        PutI32(main, mdl::kTextureOffset, c.offset);
        OpenArchive({{kMain, main}});
        ModelFile image = LoadModelFile(kMain);
        // Having no skins to upload is no failure: the image is still returned.
        EXPECT_TRUE(image);
        EXPECT_EQ(GlCallsNamed("gluBuild2DMipmaps").size(), c.uploads)
            << c.count << " textures at " << c.offset;
        std::free(image.bytes);
        // Without this the uploads of one case would be counted in the next.
        TearDown();
    }
}

TEST_F(ModelLoadingTest, EachUploadSeesTheSkinBeforeItsOffsetIsReplaced) {
    modelwriter::ModelDesc desc = WithTwoSkins(false);
    const auto files = modelwriter::WriteModel(desc);
    OpenArchive({{kMain, files.main}});

    ModelFile image = LoadModelFile(kMain);
    ASSERT_TRUE(image);
    const auto uploads = GlCallsNamed("gluBuild2DMipmaps");
    ASSERT_EQ(uploads.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        const modelwriter::TextureDesc& skin = desc.textures[t];
        // Power-of-two skins upload their palette colours texel for texel.
        for (std::size_t i = 0; i < skin.pixels.size(); ++i) {
            // An upload has four bytes per texel, of which the three colours are compared. A pixel
            // of value 3 takes its colours from palette bytes 9, 10 and 11, and texel 1 stores
            // them in upload bytes 4, 5 and 6.
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(uploads[t].data[4 * i + c], skin.palette[3 * skin.pixels[i] + c])
                    << "skin " << t << " texel " << i;
            }
        }
        // After the upload the record's pixel field no longer holds an offset but the texture
        // name, here 1 and 2. The pixels cannot be found through the loaded image any more, which
        // is why each upload has to come before its own replacement.
        const std::uint8_t* record =
            TableRecord(image, mdl::kTextureOffset, mdl::kTextureSize, std::int32_t(t));
        EXPECT_EQ(ReadI32(record + mdl::kTexturePixels), std::int32_t(t + 1)); // the GL name
    }
    std::free(image.bytes);
}

TEST_F(ModelLoadingTest, GroupCompanionsFillSlotsFromOneUpward) {
    modelwriter::ModelDesc desc = SmallModel();
    // Three groups ask for the companions 01 and 02. Group 0 lies in the main file, so slot 0
    // stays empty, and so does slot 3 beyond the count.
    desc.sequenceGroupCount = 3;
    desc.sequences.push_back(desc.sequences[0]);
    desc.sequences.back().group = 2;
    const auto files = modelwriter::WriteModel(desc);
    // These bytes form no model data, and the character is still usable: the companion is kept
    // byte for byte as it was found.
    Bytes first(300, 7);
    OpenArchive({{kMain, files.main},
                 {"models/scientist01.mdl", first},
                 {"models/scientist02.mdl", files.groups[2]}});

    LoadCharacter(instance_, kMain);

    EXPECT_FALSE(instance_.groupFiles[0]);
    EXPECT_TRUE(SameBytes(instance_.groupFiles[1], first));
    EXPECT_TRUE(SameBytes(instance_.groupFiles[2], files.groups[2]));
    EXPECT_FALSE(instance_.groupFiles[3]);
    EXPECT_TRUE(instance_.usable);
}

TEST_F(ModelLoadingTest, GroupCountsBelowTwoLoadNoCompanion) {
    for (std::int32_t groups : {0, 1}) {
        Bytes main = modelwriter::WriteModel(SmallModel()).main;
        PutI32(main, mdl::kSequenceGroupCount, groups);
        // Companions 00 and 01 are present on purpose, so a loop with wrong bounds would find one
        // and fill a slot.
        OpenArchive(
            {{kMain, main}, {"models/scientist00.mdl", main}, {"models/scientist01.mdl", main}});
        LoadCharacter(instance_, kMain);
        ASSERT_TRUE(instance_.header);
        for (const ModelFile& slot : instance_.groupFiles) {
            EXPECT_FALSE(slot) << groups << " groups";
        }
        TearDown();
    }
}

TEST_F(ModelLoadingTest, MemberNamesAreFoundWhateverTheirLetterCase) {
    OpenArchive({{"MODELS/Scientist.MDL", modelwriter::WriteModel(SmallModel()).main}});
    LoadCharacter(instance_, kMain);
    EXPECT_TRUE(instance_.usable);
}

TEST_F(ModelLoadingTest, MissingOrUnnameableFilesLeaveTheCharacterUnusable) {
    modelwriter::ModelDesc split = SmallModel();
    split.texturesInCompanion = true;
    const auto files = modelwriter::WriteModel(split);
    Bytes tooManyGroups = modelwriter::WriteModel(SmallModel()).main;
    // One group more than there are slots is the smallest count that must be refused.
    PutI32(tooManyGroups, mdl::kSequenceGroupCount, kMaxSequenceGroups + 1);
    // The last field tells how far loading gets: false when the main file itself is refused, true
    // when the failure comes after it is in memory. In that second kind the header stays loaded
    // although the character is unusable.
    struct Case {
        const char* label;
        const char* path;
        std::vector<PakMember> members;
        bool headerLoaded;
    } const cases[] = {
        {"missing main file", kMain, {{"models/barney.mdl", files.main}}, false},
        {"empty main member", kMain, {{kMain, {}}}, false},
        {"main file shorter than its header",
         kMain,
         {{kMain, Bytes(files.main.begin(), files.main.begin() + mdl::kHeaderFieldsEnd - 1)}},
         false},
        {"missing texture companion", kMain, {{kMain, files.main}}, true},
        {"path too short for a companion name", "a.m", {{"a.m", files.main}}, true},
        {"more groups than slots", kMain, {{kMain, tooManyGroups}}, true},
    };
    for (const Case& c : cases) {
        OpenArchive(c.members);
        LoadCharacter(instance_, c.path);
        EXPECT_FALSE(instance_.usable) << c.label;
        EXPECT_EQ(bool(instance_.header), c.headerLoaded) << c.label;
        TearDown();
    }
}

TEST_F(ModelLoadingTest, MissingGroupCompanionStillLeavesTheCharacterUsable) {
    modelwriter::ModelDesc desc = SmallModel();
    desc.sequenceGroupCount = 2;
    desc.sequences.push_back(desc.sequences[0]);
    desc.sequences.back().group = 1;
    OpenArchive({{kMain, modelwriter::WriteModel(desc).main}});
    LoadCharacter(instance_, kMain);
    // A missing group file just leaves its slot empty, while a missing texture companion makes the
    // whole character unusable.
    EXPECT_FALSE(instance_.groupFiles[1]);
    EXPECT_TRUE(instance_.usable);
}

TEST_F(ModelLoadingTest, ShortReadsAndSkinsOutsideTheFileGiveNoImage) {
    Bytes main = modelwriter::WriteModel(SmallModel()).main;
    const std::int32_t table = GetI32(main, mdl::kTextureOffset);
    Bytes outside = main;
    PutI32(outside, table + mdl::kTextureHeight, 3); // the palette now ends past the file
    Bytes archive = modelwriter::WritePak({{kMain, main}, {"models/outside.mdl", outside}});
    // Claim more bytes for the first member than the archive holds after it.
    const std::int32_t directory = GetI32(archive, 4);
    PutI32(archive, directory + 60, std::int32_t(archive.size()));
    WriteArchive(archive);

    EXPECT_FALSE(LoadModelFile(kMain));
    ASSERT_EQ(RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(RecordedMessageBoxes()[0].text, "SafeRead: fread failed!");
    // This member is read in full and refused for its skin, so the bounds must be checked before
    // an upload starts.
    EXPECT_FALSE(LoadModelFile("models/outside.mdl"));
    EXPECT_TRUE(GlCallsNamed("gluBuild2DMipmaps").empty());
}

TEST_F(ModelLoadingTest, LoadingAgainReleasesThePreviousImagesFirst) {
    // The leak checker at exit sees any image that a reload forgets.
    const auto files = modelwriter::WriteModel(WithTwoSkins(true));
    OpenArchive({{kMain, files.main}, {"models/scientistT.mdl", files.textures}});
    // These three are set once, before the first load, and must survive all hundred. Origin, body
    // and skin are set again in each round because a load puts them back to zero.
    instance_.sequence = 5;
    instance_.frame = 1.5f;
    instance_.mouthSetting = 9;
    for (int start = 0; start < 100; ++start) {
        instance_.origin = Vec3{{1, 2, 3}};
        instance_.body = 4;
        instance_.skin = 1;
        LoadCharacter(instance_, kMain);
        ASSERT_TRUE(instance_.usable);
    }
    EXPECT_EQ(instance_.origin[0], 0.0f);
    EXPECT_EQ(instance_.body, 0);
    EXPECT_EQ(instance_.skin, 0);
    // The animation state is the animation controls' to set.
    EXPECT_EQ(instance_.sequence, 5);
    EXPECT_EQ(instance_.frame, 1.5f);
    EXPECT_EQ(instance_.mouthSetting, 9);

    // TearDown releases the same instance again afterwards, so a release must leave nothing behind
    // that could be freed twice.
    ReleaseCharacter(instance_);
    EXPECT_FALSE(instance_.usable);
    EXPECT_FALSE(instance_.header);
    EXPECT_FALSE(instance_.textureFile);
}

} // namespace
