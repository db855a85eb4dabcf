// The model and PACK writers checked byte by byte against the file format's tables.
#include "tools/modelwriter/model_writer.h"
#include "tools/modelwriter/pak_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using modelwriter::Bytes;

// The four readers copy bytes out because an offset need not be aligned for its type. They check
// no bounds: the offset and the value's width must lie inside the buffer.
std::int32_t I32(const Bytes& b, std::int32_t at) {
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::int16_t I16(const Bytes& b, std::int32_t at) {
    std::int16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
// Offsets to animation streams are unsigned, so values above 32767 must not turn negative.
std::uint16_t U16(const Bytes& b, std::int32_t at) {
    std::uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
float F32(const Bytes& b, std::int32_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

modelwriter::ChannelAnim Runs(std::vector<modelwriter::AnimRun> runs) {
    return modelwriter::ChannelAnim{std::move(runs)};
}

// Two bones, a mouth controller, an animated sequence with two blends, a sequence in group 1,
// one body part with one mesh, two textures.
modelwriter::ModelDesc SmallModel() {
    modelwriter::ModelDesc d;
    d.name = "small";
    d.bones.resize(2);
    d.bones[0].name = "pelvis";
    d.bones[0].defaults = {1, 2, 3, 0.5f, 0.25f, 0.125f};
    d.bones[1].name = "jaw";
    d.bones[1].parent = 0;
    // There is one entry per channel, three for position and three for rotation. -1 means no
    // controller, and the last channel is driven by controller 0.
    d.bones[1].controllers = {-1, -1, -1, -1, -1, 0};
    d.bones[1].scales = {1, 1, 1, 0.01f, 0.02f, 0.03f};
    d.controllers.push_back({1, 0x0020 | 0x8000, 0, 30, 4});

    modelwriter::SequenceDesc sing;
    sing.label = "sing";
    sing.fps = 12;
    sing.frameCount = 6;
    sing.motionType = 0x1;
    sing.motionBone = 1;
    sing.blendType = {0x0008, 0};
    sing.blendStart = {-45, 0};
    sing.blendEnd = {45, 0};
    modelwriter::BlendAnim first;
    first.bones.resize(2);
    // The runs cover 4 + 2 = 6 frames, as many as the sequence has. A run may store fewer values
    // than it covers frames: here two values for four frames, then one for two.
    first.bones[1][5] = Runs({{4, {10, 20}}, {2, {7}}});
    first.bones[1][0] = Runs({{6, {-3}}});
    modelwriter::BlendAnim second;
    // This blend describes one bone of the two, so the writer has to add an empty record for the
    // jaw.
    second.bones.resize(1);
    second.bones[0][3] = Runs({{6, {99, 98, 97}}});
    sing.blends = {first, second};

    modelwriter::SequenceDesc far;
    far.label = "far";
    far.group = 1;
    far.frameCount = 2;
    modelwriter::BlendAnim farBlend;
    farBlend.bones.resize(2);
    farBlend.bones[0][2] = Runs({{2, {5, 6}}});
    far.blends = {farBlend};
    d.sequences = {sing, far};
    d.sequenceGroupCount = 2;

    modelwriter::SubModelDesc sub;
    sub.name = "head";
    sub.vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    sub.vertexBones = {0, 1, 1, 0};
    sub.normals = {{0, 0, 1}, {0, 1, 0}};
    sub.normalBones = {1, 0};
    modelwriter::MeshDesc mesh;
    mesh.skinReference = 1;
    mesh.normalCount = 2;
    // Each vertex is listed as vertex index, normal index and two texture coordinates. The texture
    // numbers rise from 1 to 14 without repeating, so a swapped cell would be noticed.
    mesh.runs.push_back({false, {{0, 0, 1, 2}, {1, 1, 3, 4}, {2, 0, 5, 6}}});
    mesh.runs.push_back({true, {{3, 1, 7, 8}, {0, 0, 9, 10}, {1, 1, 11, 12}, {2, 0, 13, 14}}});
    sub.meshes = {mesh};
    d.bodyParts.push_back({"body", 1, {sub}});

    modelwriter::TextureDesc flat{"flat", 0x1, 3, 2, {1, 2, 3, 4, 5, 6}, {}};
    // Marking the first and the last of the 768 palette bytes lets a test find both ends of the
    // palette.
    flat.palette[0] = 200;
    flat.palette[767] = 17;
    modelwriter::TextureDesc chrome{"chrome", 0x2, 1, 1, {9}, {}};
    d.textures = {flat, chrome};
    d.skinFamilies = {{0, 1}, {1, 0}};
    return d;
}

TEST(ModelWriter, HeaderTablesAndRecordFieldsStandAtTheirOffsets) {
    const auto files = modelwriter::WriteModel(SmallModel());
    const Bytes& m = files.main;
    const auto layout = modelwriter::LayoutOf(m);

    // {count field, table field, expected count, expected table offset}
    struct Table {
        std::int32_t countField, tableField, count, offset;
    };
    // The fixed tables follow the 244-byte header without gaps: bones of 112 bytes at 244,
    // controllers of 24 at 468, sequences of 176 at 492 and groups from 844. Body parts and
    // textures come after data of varying length, so their places are taken from the layout.
    const Table tables[] = {
        {140, 144, 2, 244},
        {148, 152, 1, 244 + 2 * 112},
        {164, 168, 2, 244 + 2 * 112 + 24},
        {172, 176, 2, 244 + 2 * 112 + 24 + 2 * 176},
        {204, 208, 1, layout.bodyParts},
        {180, 184, 2, layout.textures},
    };
    for (const auto& t : tables) {
        EXPECT_EQ(I32(m, t.countField), t.count) << t.countField;
        EXPECT_EQ(I32(m, t.tableField), t.offset) << t.tableField;
        EXPECT_EQ(t.offset % 4, 0) << t.tableField;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + 8)), "small");

    // Tables come in file order: animation data before body parts before textures.
    const std::int32_t groupData = I32(m, 244 + 2 * 112 + 24 + 2 * 176 + 100);
    EXPECT_EQ(groupData, 244 + 2 * 112 + 24 + 2 * 176 + 2 * 104);
    EXPECT_LT(groupData, layout.bodyParts);
    EXPECT_LT(layout.bodyParts, layout.subModels.at(0));
    EXPECT_LT(layout.meshes.at(0), layout.textures);

    // A bone record has its parent at 32, the controllers at 40, the defaults at 64 and the scales
    // at 88, each with four bytes per entry. Thus jaw + 88 + 16 is the scale of channel 4.
    const std::int32_t jaw = 244 + 112;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data() + jaw)), "jaw");
    EXPECT_EQ(I32(m, 244 + 32), -1);
    EXPECT_EQ(I32(m, jaw + 32), 0);
    EXPECT_EQ(I32(m, jaw + 40 + 5 * 4), 0);
    EXPECT_EQ(I32(m, jaw + 40), -1);
    EXPECT_EQ(F32(m, 244 + 64 + 4), 2.0f);
    EXPECT_EQ(F32(m, 244 + 64 + 20), 0.125f);
    EXPECT_EQ(F32(m, jaw + 88 + 16), 0.02f);

    const std::int32_t ctl = 244 + 2 * 112;
    EXPECT_EQ(I32(m, ctl + 0), 1);
    EXPECT_EQ(I32(m, ctl + 4), 0x8020);
    EXPECT_EQ(F32(m, ctl + 8), 0.0f);
    EXPECT_EQ(F32(m, ctl + 12), 30.0f);
    EXPECT_EQ(I32(m, ctl + 20), 4);

    const std::int32_t seq = ctl + 24;
    EXPECT_EQ(F32(m, seq + 32), 12.0f);
    EXPECT_EQ(I32(m, seq + 56), 6);
    EXPECT_EQ(I32(m, seq + 68), 1);
    EXPECT_EQ(I32(m, seq + 72), 1);
    EXPECT_EQ(I32(m, seq + 120), 2);
    EXPECT_EQ(I32(m, seq + 124), 0); // the first sequence's data opens group 0's data
    EXPECT_EQ(I32(m, seq + 128), 0x0008);
    EXPECT_EQ(F32(m, seq + 136), -45.0f);
    EXPECT_EQ(F32(m, seq + 144), 45.0f);
    EXPECT_EQ(I32(m, seq + 156), 0);
    // Adding 176 steps to the second sequence, whose group is 1 and which has one blend.
    EXPECT_EQ(I32(m, seq + 176 + 156), 1);
    EXPECT_EQ(I32(m, seq + 176 + 120), 1);
}

TEST(ModelWriter, BlendTablesLieBackToBackAndStreamsFollowThem) {
    const Bytes m = modelwriter::WriteModel(SmallModel()).main;
    // Two steps lead to a blend table: the group record gives the start of the group's data, and
    // the sequence's offset at 124 counts from there and not from the start of the file.
    const std::int32_t groupData = I32(m, I32(m, 176) + 100);
    const std::int32_t blend0 = groupData + I32(m, I32(m, 168) + 124);
    const std::int32_t blend1 = blend0 + 2 * 12; // two bones per blend table

    // Unanimated channels keep offset 0: all of bone 0, and the jaw's Y..Y-rotation channels.
    for (std::int32_t cell : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10}) {
        EXPECT_EQ(U16(m, blend0 + cell * 2), 0) << cell;
    }
    const std::int32_t jawRecord = blend0 + 12;
    // A cell's offset counts from its own bone's record, so the jaw's streams are found from
    // jawRecord and not from the start of the table.
    const std::int32_t rotZ = jawRecord + U16(m, jawRecord + 10);
    const std::int32_t posX = jawRecord + U16(m, jawRecord + 0);
    EXPECT_GE(std::min(rotZ, posX), blend1 + 2 * 12); // streams lie after both tables

    // Header cells: low byte S (values stored), high byte N (frames covered).
    struct Cell {
        std::int32_t at;
        int s, n;
        std::vector<std::int16_t> values;
    };
    // The second run follows the first directly. The first takes two header bytes and two values
    // of two bytes, which makes 6.
    const Cell runs[] = {
        {rotZ, 2, 4, {10, 20}},
        {rotZ + 6, 1, 2, {7}},
        {posX, 1, 6, {-3}},
        {blend1 + U16(m, blend1 + 6), 3, 6, {99, 98, 97}},
    };
    for (const Cell& run : runs) {
        EXPECT_EQ(m[run.at], run.s) << run.at;
        EXPECT_EQ(m[run.at + 1], run.n) << run.at;
        for (std::size_t i = 0; i < run.values.size(); ++i) {
            EXPECT_EQ(I16(m, run.at + 2 + std::int32_t(i) * 2), run.values[i]) << run.at;
        }
    }
    EXPECT_GE(blend1 + U16(m, blend1 + 6), blend1 + 2 * 12);
    EXPECT_EQ(U16(m, blend1 + 12 + 10), 0); // the jaw is not animated in blend 1
}

TEST(ModelWriter, GeometryAndCommandStreamCells) {
    const Bytes m = modelwriter::WriteModel(SmallModel()).main;
    const auto layout = modelwriter::LayoutOf(m);
    ASSERT_EQ(layout.subModels.size(), 1u);
    ASSERT_EQ(layout.meshes.size(), 1u);
    const std::int32_t part = I32(m, 208);
    EXPECT_EQ(I32(m, part + 64), 1);
    EXPECT_EQ(I32(m, part + 68), 1);
    // The part refers to its sub-models by an offset from the start of the file, as the sub-model
    // does for its meshes.
    EXPECT_EQ(I32(m, part + 72), layout.subModels[0]);

    const std::int32_t sub = layout.subModels[0];
    EXPECT_EQ(I32(m, sub + 72), 1);
    EXPECT_EQ(I32(m, sub + 76), layout.meshes[0]);
    EXPECT_EQ(I32(m, sub + 80), 4);
    // Bone numbers take one byte per vertex or normal, while positions and normals are three
    // floats. The z of vertex 3 therefore stands at 3 * 12 + 8.
    const std::int32_t vbones = I32(m, sub + 84);
    const std::int32_t verts = I32(m, sub + 88);
    const std::int32_t nbones = I32(m, sub + 96);
    const std::int32_t norms = I32(m, sub + 100);
    EXPECT_EQ(m[vbones + 1], 1);
    EXPECT_EQ(m[vbones + 3], 0);
    EXPECT_EQ(m[nbones], 1);
    EXPECT_EQ(verts % 4, 0);
    EXPECT_EQ(F32(m, verts + 3 * 12 + 8), 12.0f);
    EXPECT_EQ(F32(m, verts + 4), 2.0f);
    EXPECT_EQ(F32(m, norms + 12 + 4), 1.0f);

    const std::int32_t mesh = layout.meshes[0];
    EXPECT_EQ(I32(m, mesh + 8), 1);
    EXPECT_EQ(I32(m, mesh + 12), 2);
    const std::int32_t cmd = I32(m, mesh + 4);
    // Each run opens with its vertex count, then come four cells per vertex, and a count of 0 ends
    // the stream. The run marked true has its count negated, so -4 still means four vertices. In
    // all that is 1 + 12 + 1 + 16 + 1 = 31 cells.
    const std::int16_t expected[] = {3, 0, 0, 1, 2, 1,  1, 3, 4,  2,  0, 5, 6,  -4, 3, 1,
                                     7, 8, 0, 0, 9, 10, 1, 1, 11, 12, 2, 0, 13, 14, 0};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(I16(m, cmd + static_cast<std::int32_t>(i) * 2), expected[i]) << i;
    }
}

TEST(ModelWriter, TexturesAndSkinsInTheirOwnFileOrInTheCompanion) {
    for (bool companion : {false, true}) {
        auto desc = SmallModel();
        desc.texturesInCompanion = companion;
        const auto files = modelwriter::WriteModel(desc);
        const Bytes& t = companion ? files.textures : files.main;
        EXPECT_EQ(files.textures.empty(), !companion);
        if (companion) {
            // Count and offset are both 0 in the main file when the skins live in the companion,
            // so a reader finds no texture table there.
            EXPECT_EQ(I32(files.main, 180), 0);
            EXPECT_EQ(I32(files.main, 184), 0);
        }
        // The companion uses the same header offsets as a main file, so the checks from here on
        // serve both places.
        EXPECT_EQ(I32(t, 180), 2);
        const std::int32_t tex = I32(t, 184);
        ASSERT_GE(tex, 244);
        EXPECT_EQ(I32(t, tex + 64), 0x1);
        EXPECT_EQ(I32(t, tex + 68), 3);
        EXPECT_EQ(I32(t, tex + 72), 2);
        EXPECT_EQ(I32(t, tex + 80 + 64), 0x2);
        // Texture records are 80 bytes long and keep the pixel offset at byte 76. Six pixels are
        // followed by the palette at once, without padding to a multiple of four.
        const std::int32_t pixels = I32(t, tex + 76);
        for (std::int32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(t[pixels + i], i + 1);
        }
        EXPECT_EQ(t[pixels + 6], 200); // the palette follows the pixels directly
        EXPECT_EQ(t[pixels + 6 + 767], 17);
        EXPECT_EQ(t[I32(t, tex + 80 + 76)], 9);

        // The skin table is stored family by family: the field at 192 gives the entries per
        // family, the one at 196 the number of families. The swapped second row would reveal a
        // table written the wrong way round.
        EXPECT_EQ(I32(t, 192), 2);
        EXPECT_EQ(I32(t, 196), 2);
        const std::int32_t skins = I32(t, 200);
        const std::int16_t table[] = {0, 1, 1, 0};
        for (std::int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(I16(t, skins + i * 2), table[i]) << i;
        }
    }
}

TEST(ModelWriter, DefaultSkinRowListsEveryTexture) {
    auto desc = SmallModel();
    // With no family given, the writer makes a single one that maps each texture to itself, here 0
    // and 1.
    desc.skinFamilies.clear();
    const Bytes m = modelwriter::WriteModel(desc).main;
    EXPECT_EQ(I32(m, 192), 2);
    EXPECT_EQ(I32(m, 196), 1);
    EXPECT_EQ(I16(m, I32(m, 200)), 0);
    EXPECT_EQ(I16(m, I32(m, 200) + 2), 1);
}

TEST(ModelWriter, LaterGroupsLiveInCompanionsAddressedFromTheirFirstByte) {
    const auto files = modelwriter::WriteModel(SmallModel());
    ASSERT_EQ(files.groups.size(), 2u);
    // Group 0 keeps an empty place in the list so that the index equals the group number.
    EXPECT_TRUE(files.groups[0].empty());
    const Bytes& g = files.groups[1];
    const std::int32_t seq = I32(files.main, 168) + 176;
    // For a later group this offset counts from the companion's own first byte. The first 244
    // bytes, as many as a header takes, are zero here, so the table cannot start before them.
    const std::int32_t table = I32(files.main, seq + 124);
    EXPECT_GE(table, 244);
    for (std::int32_t i = 0; i < 244; ++i) {
        ASSERT_EQ(g[i], 0) << i;
    }
    // Bone 0's record opens the table, so its offsets count from the table itself. Byte 4 is
    // channel 2, whose run stores two values for two frames.
    const std::int32_t posZ = table + U16(g, table + 4);
    EXPECT_EQ(g[posZ], 2);
    EXPECT_EQ(g[posZ + 1], 2);
    EXPECT_EQ(I16(g, posZ + 2), 5);
    EXPECT_EQ(I16(g, posZ + 4), 6);
}

TEST(PakWriter, HeaderDirectoryAndMembers) {
    // A name of 56 characters fills its field and leaves no room for an ending zero, so it is read
    // back by length below and not as a C string.
    const std::string full(56, 'n');
    const std::vector<modelwriter::PakMember> members = {
        {"models/a.mdl", {1, 2, 3}}, {full, {}}, {"b", {7}}};
    struct Case {
        modelwriter::PakOptions options;
        std::uint32_t firstData;
    };
    // The members hold 3, 0 and 1 bytes. With the directory first, the data starts at 12 + 192 =
    // 204; otherwise it follows the 12-byte header.
    const Case cases[] = {{{false, 0}, 12}, {{true, 0}, 12 + 3 * 64}, {{false, 5}, 12}};
    for (const auto& c : cases) {
        const Bytes pak = modelwriter::WritePak(members, c.options);
        EXPECT_EQ(std::string(pak.begin(), pak.begin() + 4), "PACK");
        const std::int32_t dir = I32(pak, 4);
        EXPECT_EQ(I32(pak, 8), 3 * 64);
        // Gaps stand between members and not after the last one, hence two for three members. With
        // gaps of 5 the members start at 12, 20 and 25, and the directory at 26.
        EXPECT_EQ(dir, c.options.directoryFirst ? 12 : 12 + 4 + 2 * c.options.gapBytes);
        EXPECT_EQ(pak.size(), 12u + 3 * 64 + 4 + 2 * c.options.gapBytes);

        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pak.data() + dir)), "models/a.mdl");
        EXPECT_EQ(std::string(pak.begin() + dir + 64, pak.begin() + dir + 64 + 56), full);
        std::uint32_t expectedOffset = c.firstData;
        for (std::int32_t i = 0; i < 3; ++i) {
            const std::int32_t entry = dir + i * 64;
            const auto offset = static_cast<std::uint32_t>(I32(pak, entry + 56));
            EXPECT_EQ(offset, expectedOffset) << i;
            EXPECT_EQ(static_cast<std::size_t>(I32(pak, entry + 60)), members[i].data.size());
            for (std::size_t k = 0; k < members[i].data.size(); ++k) {
                EXPECT_EQ(pak[offset + k], members[i].data[k]);
            }
            // An empty member moves the next offset by the gap alone, so without a gap it shares
            // its offset with the member after it.
            expectedOffset += members[i].data.size() + c.options.gapBytes;
        }
    }
}

} // namespace
