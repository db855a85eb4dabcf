// The member source: loose files found by member name whatever their letter case and read
// with the archive's rules, the same characters from loose files and from an archive drawing
// the same calls, and one start-up reading no archive byte twice.
#include "game/member_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/pak_archive.h"
#include "game/game_folder.h"
#include "model/mesh_drawing.h"
#include "model/model_instance.h"
#include "model/model_loading.h"
#include "tests/core/model/small_models.h"
#include "tests/support/gl_recorder.h"
#include "tests/support/seam_recorder.h"
#include "tests/support/test_archive.h"
#include "tools/demo/demo_content.h"
#include "tools/modelwriter/pak_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The member's bytes as a vector (empty for none); the block is freed.
Bytes Take(MemberBytes member) {
    Bytes bytes(member.bytes, member.bytes + member.length);
    std::free(member.bytes);
    return member.bytes == nullptr ? Bytes{} : bytes;
}

class MemberSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tobble_members_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        valve_ = folder_ / "valve";
        fs::create_directories(valve_);
        RecordedMessageBoxes().clear();
        ResetGl();
    }
    void TearDown() override {
        for (ModelInstance& character : characters_) {
            ReleaseCharacter(character);
        }
        CloseMembers();
        P_ClosePak();
        P_ReleaseDirectory();
        fs::remove_all(folder_);
        RecordedMessageBoxes().clear();
        ResetGl();
    }

    void OpenArchive(const Bytes& archive) {
        const fs::path path = folder_ / "pak0.pak";
        WriteFile(path, archive);
        ASSERT_EQ(OpenTestArchive(path.string()), "");
    }

    Bytes Loose(const char* name) { return Take(ReadLooseMember(valve_.c_str(), name)); }

    fs::path folder_;
    fs::path valve_;
    ModelInstance characters_[3]{};
};

TEST_F(MemberSourceTest, LooseFilesAreFoundByMemberNameWhateverTheirLetterCase) {
    const Bytes scientist = {1, 2, 3};
    WriteFile(valve_ / "Models" / "SCIENTIST.mdl", scientist);
    WriteFile(valve_ / "Models" / "sounds" / "a.wav", {4});
    WriteFile(valve_ / "Models" / "empty.mdl", {});
    fs::create_directories(valve_ / "Models" / "folder.mdl");
    const struct {
        const char* name;
        Bytes expected; // empty: no member
    } cases[] = {
        {"models/scientist.mdl", scientist},
        {"MODELS/Scientist.MDL", scientist},
        {"models/sounds/A.WAV", {4}},
        {"models\\scientist.mdl", {}}, // "\" is part of a name, as in an archive
        {"models/scientist.md", {}},
        {"models/scientist.mdl ", {}},
        {"models/scientist.mdlx", {}},
        {"models//scientist.mdl", {}},
        {"models/../models/scientist.mdl", {}},
        {"./models/scientist.mdl", {}},
        {"/models/scientist.mdl", {}},
        {"models/scientist.mdl/", {}},
        {"models", {}},            // a folder is no member
        {"models/folder.mdl", {}}, // nor is one with a member's name
        {"models/empty.mdl", {}},  // an empty file gives no image, as an empty member does
        {"models/missing.mdl", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Loose(c.name), c.expected) << c.name;
    }
    // Only a short read shows a box; a missing or empty member shows none.
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(MemberSourceTest, AFileLongerThanAMemberMayBeIsRefusedBeforeItIsRead) {
    // A sparse file one byte longer than the longest image: refused without a block for it.
    const fs::path huge = valve_ / "models" / "huge.mdl";
    WriteFile(huge, {1});
    fs::resize_file(huge, std::uintmax_t(1) << 31);
    EXPECT_EQ(Loose("models/huge.mdl"), Bytes{});
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(MemberSourceTest, WhereNamesDifferOnlyInCaseTheExactNameWinsElseTheFirstInByteOrder) {
    WriteFile(valve_ / "models" / "a.mdl", {1});
    WriteFile(valve_ / "models" / "A.mdl", {2});
    WriteFile(valve_ / "MODELS" / "b.mdl", {3});
    EXPECT_EQ(Loose("models/a.mdl"), Bytes{1});
    EXPECT_EQ(Loose("models/A.mdl"), Bytes{2});
    EXPECT_EQ(Loose("models/a.MDL"), Bytes{2}); // "A.mdl" comes before "a.mdl"
    // Each part of the name picks one entry: "MODELS" before "models", and the exact folder
    // "models", which holds no b.mdl, for "models".
    EXPECT_EQ(Loose("Models/b.mdl"), Bytes{3});
    EXPECT_EQ(Loose("models/b.mdl"), Bytes{});
}

TEST_F(MemberSourceTest, MembersComeFromTheSourceThatStartUpOpened) {
    OpenArchive(modelwriter::WritePak({{"models/x.mdl", {1}}}));
    WriteFile(valve_ / "models" / "x.mdl", {2});
    EXPECT_EQ(Take(ReadGameMember("models/x.mdl")), Bytes{1});
    OpenLooseMembers(valve_.c_str());
    EXPECT_EQ(Take(ReadGameMember("models/x.mdl")), Bytes{2});
    OpenArchiveMembers();
    EXPECT_EQ(Take(ReadGameMember("models/x.mdl")), Bytes{1});
    OpenLooseMembers(valve_.c_str());
    CloseMembers();
    EXPECT_EQ(Take(ReadGameMember("models/x.mdl")), Bytes{1});
}

// Swaps the letter case of every other letter: "models/gman01.mdl" -> "MoDeLs/gMaN01.MdL".
std::string OtherCase(const std::string& name) {
    std::string other = name;
    for (std::size_t i = 0; i < other.size(); i += 2) {
        other[i] = char(std::toupper(static_cast<unsigned char>(other[i])));
    }
    return other;
}

// Loads the three demo characters as start-up does and draws each once; the calls recorded.
std::vector<GlCall> LoadAndDraw(ModelInstance (&characters)[3]) {
    const struct {
        const char* path;
        std::int32_t sequence;
    } files[] = {{"models/scientist.mdl", 13}, {"models/barney.mdl", 0}, {"models/gman.mdl", 5}};
    ResetGl();
    for (int i = 0; i < 3; ++i) {
        LoadCharacter(characters[i], files[i].path);
        for (std::int32_t slot = 0; slot < 4; ++slot) {
            PutController(characters[i], slot, 0.0f);
        }
        ChooseSequence(characters[i], files[i].sequence);
    }
    CloseMembers();
    for (ModelInstance& character : characters) {
        EXPECT_TRUE(character.usable);
        RenderCharacter(character);
    }
    return GlCalls();
}

bool SameCalls(const std::vector<GlCall>& a, const std::vector<GlCall>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].args != b[i].args || a[i].data != b[i].data) {
            ADD_FAILURE() << "call " << i << ": " << a[i].name << " and " << b[i].name;
            return false;
        }
    }
    return true;
}

TEST_F(MemberSourceTest, CharactersFromLooseFilesDrawTheSameCallsAsFromTheArchive) {
    // The demo characters hold a texture companion (the scientist's) and a sequence-group
    // companion that the g-man's starting sequence plays.
    const std::vector<modelwriter::PakMember> members = demo::DemoPakMembers();
    OpenArchive(modelwriter::WritePak(members));
    OpenArchiveMembers();
    const std::vector<GlCall> fromArchive = LoadAndDraw(characters_);
    P_ClosePak();
    P_ReleaseDirectory();

    for (const modelwriter::PakMember& member : members) {
        WriteFile(valve_ / OtherCase(member.name), member.data);
    }
    ModelInstance loose[3]{};
    OpenLooseMembers(valve_.c_str());
    const std::vector<GlCall> fromLooseFiles = LoadAndDraw(loose);
    EXPECT_TRUE(SameCalls(fromLooseFiles, fromArchive));
    EXPECT_TRUE(loose[0].textureFile.bytes != loose[0].header.bytes);
    EXPECT_TRUE(loose[2].groupFiles[1]);
    EXPECT_FALSE(GlCallsNamed("glBegin").empty());
    EXPECT_EQ(
        GlCallsNamed("gluBuild2DMipmaps").size(),
        std::size_t(std::count_if(fromArchive.begin(), fromArchive.end(),
                                  [](const GlCall& c) { return c.name == "gluBuild2DMipmaps"; })));
    for (ModelInstance& character : loose) {
        ReleaseCharacter(character);
    }
}

// Points the directory entry of the member named name at the given bytes of the archive.
void PointEntry(Bytes& archive, const std::string& name, std::int32_t offset, std::int32_t length) {
    const std::int32_t directory = GetI32(archive, 4);
    for (std::int32_t at = directory; at < std::int32_t(archive.size()); at += 64) {
        if (name == reinterpret_cast<const char*>(&archive[std::size_t(at)])) {
            PutI32(archive, at + 56, offset);
            PutI32(archive, at + 60, length);
            return;
        }
    }
    ADD_FAILURE() << "no entry " << name;
}

TEST_F(MemberSourceTest, OneStartUpReadsNoArchiveByteTwice) {
    Bytes archive = modelwriter::WritePak(
        {{"a", Bytes(100, 1)}, {"b", Bytes(100, 2)}, {"same", {}}, {"inside", {}}, {"across", {}}});
    constexpr std::int32_t a = 12, b = 112; // the header, then the members in order
    PointEntry(archive, "same", a, 100);
    PointEntry(archive, "inside", a + 40, 10);
    PointEntry(archive, "across", b - 1, 2);
    OpenArchive(archive);
    const struct {
        const char* name;
        std::size_t duringStartUp; // 0: refused
        std::size_t outside;
    } reads[] = {
        {"a", 100, 100},   {"same", 0, 100},
        {"inside", 0, 10}, {"b", 100, 100}, // b begins where a ends
        {"across", 0, 2},
    };
    for (bool startUp : {true, false}) {
        SCOPED_TRACE(startUp ? "during a start-up" : "outside one");
        if (startUp) {
            OpenArchiveMembers();
        } else {
            CloseMembers();
        }
        for (const auto& read : reads) {
            EXPECT_EQ(Take(ReadGameMember(read.name)).size(),
                      startUp ? read.duringStartUp : read.outside)
                << read.name;
        }
    }
    // The next start-up reads afresh.
    OpenArchiveMembers();
    EXPECT_EQ(Take(ReadGameMember("same")).size(), 100u);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

// The bytes of every image the characters hold, each block once.
std::int64_t HeldBytes(const ModelInstance (&characters)[3]) {
    std::vector<const std::uint8_t*> seen;
    std::int64_t total = 0;
    const auto count = [&](const ModelFile& image) {
        if (image && std::find(seen.begin(), seen.end(), image.bytes) == seen.end()) {
            seen.push_back(image.bytes);
            total += image.length;
        }
    };
    for (const ModelInstance& character : characters) {
        count(character.header);
        count(character.textureFile);
        for (const ModelFile& group : character.groupFiles) {
            count(group);
        }
    }
    return total;
}

TEST_F(MemberSourceTest, MembersSharingTheirBytesAreReadOnceAStartUp) {
    // One main file behind every entry that start-up's three characters ask for: the mains,
    // their texture companions and their two sequence-group companions.
    modelwriter::ModelDesc desc = SmallModel();
    desc.texturesInCompanion = true;
    desc.sequenceGroupCount = 3;
    const Bytes main = modelwriter::WriteModel(desc).main;
    std::vector<std::string> names;
    for (const char* character : {"scientist", "barney", "gman"}) {
        for (const char* suffix : {".mdl", "T.mdl", "01.mdl", "02.mdl"}) {
            names.push_back(std::string("models/") + character + suffix);
        }
    }
    std::vector<modelwriter::PakMember> members = {{names[0], main}};
    for (std::size_t i = 1; i < names.size(); ++i) {
        members.push_back({names[i], {}});
    }
    Bytes archive = modelwriter::WritePak(members);
    for (const std::string& name : names) {
        PointEntry(archive, name, 12, std::int32_t(main.size()));
    }
    OpenArchive(archive);
    const char* paths[] = {"models/scientist.mdl", "models/barney.mdl", "models/gman.mdl"};

    OpenArchiveMembers();
    for (int i = 0; i < 3; ++i) {
        LoadCharacter(characters_[i], paths[i]);
    }
    CloseMembers();
    EXPECT_TRUE(characters_[0].header);
    EXPECT_FALSE(characters_[0].textureFile);
    EXPECT_FALSE(characters_[0].groupFiles[1]);
    EXPECT_FALSE(characters_[1].header);
    EXPECT_FALSE(characters_[2].header);
    EXPECT_EQ(HeldBytes(characters_), std::int64_t(main.size()));
    EXPECT_LE(HeldBytes(characters_), std::int64_t(archive.size()));

    // Outside a start-up nothing is refused: every entry reads the same bytes again.
    for (int i = 0; i < 3; ++i) {
        LoadCharacter(characters_[i], paths[i]);
    }
    EXPECT_EQ(HeldBytes(characters_), std::int64_t(names.size() * main.size()));
}

// A game folder is found with the same lookup as its members: the exact name, else the first
// in byte order, at every step (valve, then pak0.pak or models).
TEST_F(MemberSourceTest, AGameFolderIsFoundWithTheMembersOwnLookup) {
    const fs::path game = folder_ / "game";
    WriteFile(game / "Valve" / "models" / "x.mdl", {1});
    WriteFile(game / "VALVE" / "MODELS" / "x.mdl", {2});
    WriteFile(game / "valve_old" / "pak0.pak", {3});
    GameFolder found;
    std::string reason;
    ASSERT_TRUE(FindGameFolder(game.string(), found, reason)) << reason;
    EXPECT_EQ(found.valveFolder, (game / "VALVE").string()); // "VALVE" before "Valve"
    EXPECT_EQ(found.archivePath, "");
    ASSERT_TRUE(OpenGameMembers(found, nullptr));
    EXPECT_TRUE(HasGameMember("models/X.mdl"));
    EXPECT_FALSE(HasGameMember("models/y.mdl"));
    EXPECT_EQ(Take(ReadGameMember("models/x.mdl")), Bytes{2});

    // An archive wins over loose files, whatever its letter case.
    WriteFile(game / "VALVE" / "PAK0.PAK", modelwriter::WritePak({{"models/x.mdl", {4}}}));
    ASSERT_TRUE(FindGameFolder(game.string(), found, reason)) << reason;
    EXPECT_EQ(found.archivePath, (game / "VALVE" / "PAK0.PAK").string());
    ASSERT_TRUE(OpenGameMembers(found, nullptr));
    EXPECT_TRUE(HasGameMember("MODELS/x.mdl"));
    EXPECT_EQ(Take(ReadGameMember("models/x.mdl")), Bytes{4});

    const struct {
        fs::path folder;
        const char* reason;
    } refused[] = {
        {folder_ / "absent", "cannot read the folder"},
        {game / "VALVE", "the folder holds no valve folder"},
        {folder_ / "game-without", "its valve folder holds neither pak0.pak nor models"},
    };
    fs::create_directories(folder_ / "game-without" / "valve" / "sounds");
    for (const auto& c : refused) {
        EXPECT_FALSE(FindGameFolder(c.folder.string(), found, reason)) << c.folder;
        EXPECT_EQ(reason, c.reason);
    }
}

// An archive whose directory lies in the middle of the file, followed by 20 MB of other bytes:
// the directory is read where the header says, every member is found and read, every time.
TEST_F(MemberSourceTest, AnArchiveWithItsDirectoryInTheMiddleIsReadWhole) {
    Bytes archive = modelwriter::WritePak(demo::DemoPakMembers());
    const std::size_t directoryEnd = archive.size(); // the writer puts the directory last
    archive.resize(directoryEnd + 20 * 1024 * 1024, 0x5a);
    const fs::path game = folder_ / "game";
    WriteFile(game / "valve" / "pak0.pak", archive);
    for (int run = 0; run < 5; ++run) {
        GameFolder found;
        std::string reason;
        ASSERT_TRUE(FindGameFolder(game.string(), found, reason)) << reason;
        ASSERT_TRUE(OpenGameMembers(found, nullptr));
        EXPECT_TRUE(RecordedMessageBoxes().empty());
        for (const modelwriter::PakMember& member : demo::DemoPakMembers()) {
            EXPECT_TRUE(HasGameMember(member.name.c_str())) << member.name;
            EXPECT_EQ(Take(ReadGameMember(member.name.c_str())), member.data) << member.name;
        }
        CloseMembers();
        P_ClosePak();
        P_ReleaseDirectory();
    }
}

} // namespace
