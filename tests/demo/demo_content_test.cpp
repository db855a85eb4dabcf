// The demo characters as the plug-in sees them: generated into an archive, loaded with the
// real loader, posed, drawn into the GL recorder, their mouths opened by the mouth setting.
#include "tools/demo/demo_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/pak_archive.h"
#include "model/mesh_drawing.h"
#include "model/model_loading.h"
#include "scene/scene_frame.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/seam_recorder.h"
#include "tests/support/test_archive.h"
#include "tools/demo/characters.h"
#include "tools/demo/rig.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty vector and no error, so callers have to check for
// emptiness themselves.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path NewTempDir() {
    // mkdtemp writes the final name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/tobble_demo_XXXXXX";
    return fs::path(mkdtemp(name));
}

struct CharacterCase {
    const char* path;
    int placementRow;
    int singSequence;
};
// The order is shared with instances_: entry i describes instance i, and Singer(0) is therefore
// the scientist.
const CharacterCase kCharacters[] = {
    {"models/scientist.mdl", 0, demo::kScientistSingSequence},
    {"models/barney.mdl", 1, demo::kGuardSingSequence},
    {"models/gman.mdl", 2, demo::kGmanSingSequence},
};

// The characters are loaded once and shared, so changes one test makes to an instance are still
// there in the next. Singer resets the controllers and the sequence; a test that changes anything
// else has to set or restore it.
class DemoContentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = NewTempDir();
        ASSERT_TRUE(demo::WriteDemoContent(dir_.string()));
        const std::string pak = (dir_ / "valve" / "pak0.pak").string();
        // The helper returns an empty text on success and otherwise what went wrong.
        ASSERT_EQ(OpenTestArchive(pak), "");
        ResetGl();
        for (int i = 0; i < 3; ++i) {
            LoadCharacter(instances_[i], kCharacters[i].path);
        }
        // The tests pose and draw with the archive already closed, so loading must have taken in
        // all they need, including the g-man's songs from their separate member.
        P_ClosePak();
        FillCharacterPlacement();
    }
    static void TearDownTestSuite() {
        for (ModelInstance& instance : instances_) {
            ReleaseCharacter(instance);
        }
        P_ReleaseDirectory();
        fs::remove_all(dir_);
    }
    void SetUp() override { RecordedMessageBoxes().clear(); }

    // Starts the character's song with every controller at 0, as start-up does.
    static ModelInstance& Singer(int i) {
        // Neither the mouth nor the body parts are set here, so a test that depends on them calls
        // PutMouth or PutBodyValue itself.
        ModelInstance& inst = instances_[i];
        for (int slot = 0; slot < 4; ++slot) {
            PutController(inst, slot, 0.0f);
        }
        ChooseSequence(inst, kCharacters[i].singSequence);
        return inst;
    }

    static ModelInstance instances_[3];
    static fs::path dir_;
};

ModelInstance DemoContentTest::instances_[3] = {};
fs::path DemoContentTest::dir_;

// The head is the last body part, so after a draw the vertex table holds its vertices.
std::int32_t DrawnVertexCount(const ModelInstance& inst) {
    return FieldI32(inst.header, inst.subModel + mdl::kSubModelVertexCount);
}
std::uint8_t DrawnVertexBone(const ModelInstance& inst, std::int32_t v) {
    // The submodel record holds the offset of a table with one byte per vertex, the index of the
    // bone that moves it.
    return inst.header
        .bytes[FieldI32(inst.header, inst.subModel + mdl::kSubModelVertexBoneOffset) + v];
}

// A model-space point as the scene places it in front of the eye (scale, then x turn, then
// y turn, then translation).
void Place(const CharacterPlacement& row, const Vec3& p, double out[3]) {
    const double k = 3.14159265358979323846 / 180.0;
    const double x = p[0] * 0.01, y0 = p[1] * 0.01, z0 = p[2] * 0.01;
    const double ax = row.angleX * k, ay = row.angleY * k;
    // With an x angle of -90 this gives y = z0 and z = -y0, so model z points up: a point at model
    // z = 65 comes out 0.65 high before the translation.
    const double y = y0 * std::cos(ax) - z0 * std::sin(ax);
    const double z = y0 * std::sin(ax) + z0 * std::cos(ax);
    out[0] = x * std::cos(ay) + z * std::sin(ay) + row.translation[0];
    out[1] = y + row.translation[1];
    out[2] = -x * std::sin(ay) + z * std::cos(ay) + row.translation[2];
}

TEST_F(DemoContentTest, EveryCharacterSingsItsLoopInViewWithoutAProblem) {
    // The tangent of 25 degrees is about 0.466, so at distance 1 a point may lie up to 0.466 from
    // the axis, sideways or up and down.
    const double halfView = std::tan(25.0 * 3.14159265358979323846 / 180.0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kCharacters[i].path);
        ModelInstance& inst = Singer(i);
        ASSERT_TRUE(inst.usable);
        EXPECT_EQ(inst.sequence, kCharacters[i].singSequence);
        const std::uint8_t* seq =
            TableRecord(inst.header, mdl::kSequenceOffset, mdl::kSequenceSize, inst.sequence);
        EXPECT_GT(ReadI32(seq + mdl::kSequenceFrameCount), 10);

        // Twelve steps of 0.1 seconds cover 1.2 seconds of the song while the mouth opens from 0
        // to 22 degrees, so poses and mouth settings are tried together.
        for (int step = 0; step < 12; ++step) {
            ResetGl();
            StepFrame(inst, 0.1f);
            PutMouth(inst, float(step * 2));
            RenderCharacter(inst);
            const auto vertices = GlCallsNamed("glVertex3f");
            // Without this, a character that drew nothing would pass the loop below.
            ASSERT_GT(vertices.size(), 500u);
            for (const GlCall& call : vertices) {
                for (double c : call.args) {
                    ASSERT_TRUE(std::isfinite(c));
                    ASSERT_LT(std::fabs(c), 100.0);
                }
            }
            // Every head vertex lies inside the start-up projection's 50-degree view.
            const CharacterPlacement& row = characterPlacement[kCharacters[i].placementRow];
            for (std::int32_t v = 0; v < DrawnVertexCount(inst); ++v) {
                double eye[3];
                Place(row, transformedVertices[v], eye);
                // The eye looks along negative z, so -eye[2] is the distance. It must exceed the
                // near plane at 0.1, which also keeps the divisions below positive.
                ASSERT_GT(-eye[2], 0.1) << "vertex " << v << " frame " << inst.frame;
                ASSERT_LT(std::fabs(eye[0]) / -eye[2], halfView) << v;
                ASSERT_LT(std::fabs(eye[1]) / -eye[2], halfView) << v;
            }
        }
        EXPECT_TRUE(RecordedMessageBoxes().empty());
    }
}

TEST_F(DemoContentTest, MouthSettingDropsTheJawAndLeavesTheRestOfTheHead) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kCharacters[i].path);
        ModelInstance& inst = Singer(i);
        std::vector<Vec3> closed;
        for (float mouth : {0.0f, 24.0f}) {
            PutMouth(inst, mouth);
            RenderCharacter(inst);
            // The first pass, with the mouth at 0, only stores its vertices. They are copied
            // because the next RenderCharacter overwrites the shared table.
            if (closed.empty()) {
                closed.assign(transformedVertices, transformedVertices + DrawnVertexCount(inst));
                continue;
            }
            double chinDrop = 0;
            int jawVertices = 0;
            for (std::int32_t v = 0; v < DrawnVertexCount(inst); ++v) {
                if (DrawnVertexBone(inst, v) == demo::kJaw) {
                    // Model z points up, so a vertex that falls gives a positive difference.
                    // Starting from 0 ignores any that rise.
                    chinDrop = std::max(chinDrop, double(closed[v][2]) - transformedVertices[v][2]);
                    ++jawVertices;
                } else {
                    // Exact equality holds because no frame is stepped between the two passes: the
                    // pose is the same apart from the mouth.
                    ASSERT_EQ(closed[v][2], transformedVertices[v][2]) << v;
                }
            }
            // This makes sure that the drop was measured on a real jaw and not on a few stray
            // vertices.
            ASSERT_GT(jawVertices, 20);
            // At 24 degrees the chin, some 5 units before the jaw's pivot, drops about 2 units.
            EXPECT_GT(chinDrop, 1.5);
        }
    }
}

TEST_F(DemoContentTest, ScientistHasFourDifferentHeads) {
    ModelInstance& inst = Singer(0);
    std::vector<std::vector<float>> heads;
    for (int head = 0; head < 4; ++head) {
        EXPECT_EQ(PutBodyValue(inst, 1, head), head);
        RenderCharacter(inst);
        std::vector<float> coords;
        for (std::int32_t v = 0; v < DrawnVertexCount(inst); ++v) {
            coords.insert(coords.end(), transformedVertices[v].v, transformedVertices[v].v + 3);
        }
        // Each head is compared with all earlier ones, six pairs in all. The frame is not stepped
        // in between, so a difference comes from the head and not from the song.
        for (const auto& other : heads) {
            EXPECT_NE(coords, other) << "head " << head;
        }
        heads.push_back(std::move(coords));
    }
    // The instance is shared, so the first head is put back for the tests that follow.
    PutBodyValue(inst, 1, 0);
}

TEST_F(DemoContentTest, ArchiveLayoutAndReproducibleBytes) {
    const fs::path again = NewTempDir();
    ASSERT_TRUE(demo::WriteDemoContent(again.string()));
    for (const char* file : {"valve/pak0.pak", "song.wav"}) {
        const auto first = ReadAll(dir_ / file);
        // ReadAll gives an empty result for a missing file, so two missing files would otherwise
        // count as equal.
        EXPECT_FALSE(first.empty()) << file;
        EXPECT_EQ(first, ReadAll(again / file)) << file;
    }
    fs::remove_all(again);

    // The scientist's skins live in its texture companion, the g-man's songs in group 1.
    const auto members = demo::DemoPakMembers();
    std::vector<std::string> names;
    for (const auto& m : members) {
        names.push_back(m.name);
    }
    // The order matters as well as the names, since the checks below pick members by index.
    EXPECT_EQ(names, (std::vector<std::string>{"models/scientist.mdl", "models/scientistT.mdl",
                                               "models/barney.mdl", "models/gman.mdl",
                                               "models/gman01.mdl"}));
    EXPECT_EQ(ReadI32(members[0].data.data() + mdl::kTextureCount), 0);
    EXPECT_GT(ReadI32(members[1].data.data() + mdl::kTextureCount), 0);
    EXPECT_EQ(ReadI32(members[3].data.data() + mdl::kSequenceGroupCount), 2);

    // The song: 16-bit mono PCM at 22050 Hz, 8 to 12 seconds, with silent gaps between notes.
    const auto wav = ReadAll(dir_ / "song.wav");
    // The fields read below end at byte 43, so a file longer than the 44-byte header keeps these
    // reads within bounds.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(ReadI32(wav.data() + 24), 22050);
    EXPECT_EQ(ReadI16(wav.data() + 22), 1);
    EXPECT_EQ(ReadI16(wav.data() + 34), 16);
    // Byte 40 holds the size of the sample data: two bytes a sample at 22050 samples a second, so
    // 441000 bytes would be 10 seconds.
    const double seconds = ReadI32(wav.data() + 40) / 2.0 / 22050.0;
    EXPECT_GT(seconds, 8.0);
    EXPECT_LT(seconds, 12.0);
}

} // namespace
