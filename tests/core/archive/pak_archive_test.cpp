// The PACK reader on small archives written byte by byte: header test, directory placement
// and length, lookups, member reads, and the boxes shown for failed opens and short reads.
#include "archive/pak_archive.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/seam_recorder.h"

namespace {

// Expected once for each short read. Tests compare the whole list of boxes, so an extra or a
// missing box fails as well.
constexpr const char* kShortRead = "SafeRead: fread failed!";

// An archive file image, built by placing bytes at chosen offsets.
struct ArchiveImage {
    std::string bytes;

    // Grows the image with zero bytes when the data ends past it, otherwise overwrites in place,
    // so a later Put wins where two overlap. Putting one byte at 12 into an empty image gives 13
    // bytes, the first 12 of them zero.
    void Put(std::size_t at, const std::string& data) {
        if (bytes.size() < at + data.size()) {
            bytes.resize(at + data.size(), '\0');
        }
        bytes.replace(at, data.size(), data);
    }
    void PutU32(std::size_t at, std::uint32_t v) {
        // The bytes are split by shifts, lowest first, so the image is little-endian whatever the
        // host's byte order.
        const char le[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                            char((v >> 24) & 0xFF)};
        Put(at, std::string(le, 4));
    }
    void Header(const std::string& magic, std::int32_t directoryOffset,
                std::uint32_t directoryLength) {
        // The values are not checked against the rest of the image, so a test can point the
        // directory anywhere, even before the start of the file.
        Put(0, magic);
        PutU32(4, static_cast<std::uint32_t>(directoryOffset));
        PutU32(8, directoryLength);
    }
    // One 64-byte entry; a 56-character name leaves no terminating zero in its field.
    void Entry(std::size_t at, const std::string& name, std::int32_t offset, std::uint32_t length) {
        std::string field = name;
        // Pads with zeros up to the field's full width, so the entry's name bytes are all defined.
        field.resize(kPakNameSize, '\0');
        Put(at, field);
        PutU32(at + 56, static_cast<std::uint32_t>(offset));
        PutU32(at + 60, length);
    }
};

struct Member {
    std::string name;
    std::int32_t offset;
    std::string data;
};

// A whole archive: header, members at their offsets, directory at directoryOffset.
ArchiveImage BuildArchive(const std::vector<Member>& members, std::int32_t directoryOffset) {
    ArchiveImage image;
    // The length counts 64 bytes per member. With no members the image is the 12-byte header
    // alone.
    image.Header("PACK", directoryOffset, static_cast<std::uint32_t>(members.size() * 64));
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        image.Put(static_cast<std::size_t>(m.offset), m.data);
        // The directory grows entry by entry in the order of the list, so an entry's index in the
        // loaded table equals the member's index here. The caller must choose offsets that keep
        // members and directory apart.
        image.Entry(directoryOffset + i * 64, m.name, m.offset,
                    static_cast<std::uint32_t>(m.data.size()));
    }
    return image;
}

// Reads a member into a buffer of exactly its length. The buffer starts as 0xAA bytes, so a byte
// that P_ReadEntry neither read nor cleared shows up as a difference where a test expects zeros.
// The result of the read is handed out only when the caller asks for it.
std::string ReadMember(const PakEntry& entry, bool* complete = nullptr) {
    std::string buffer(entry.length, '\xAA');
    const bool ok = P_ReadEntry(entry, buffer.data());
    if (complete != nullptr) {
        *complete = ok;
    }
    return buffer;
}

// Gives each test a directory of its own and a fresh global archive state. pakArchive and the
// recorded boxes outlive a single test, so both are reset before it, and the file and the table
// are released after it.
class PakArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/pak_archive_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        RecordedMessageBoxes().clear();
        pakArchive = {};
    }
    void TearDown() override {
        P_ClosePak();
        P_ReleaseDirectory();
        std::filesystem::remove_all(dir);
    }

    std::string WriteFile(const ArchiveImage& image) {
        const std::string path = (dir / "pak0.pak").string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the path is returned. Each call replaces the file of the one before.
        std::ofstream(path, std::ios::binary) << image.bytes;
        return path;
    }

    // What start-up does: open, test the header, allocate and read the directory.
    bool Load(const ArchiveImage& image) {
        if (P_OpenPak(WriteFile(image).c_str()) == nullptr) {
            return false;
        }
        PakHeader header{};
        // Only 1 counts as a pass; the directory fields are not used before the signature has been
        // accepted.
        if (P_ReadHeader(header) != 1) {
            return false;
        }
        // The shift divides by the entry size of 64: a directory of 192 bytes gives 3 entries.
        pakArchive.entryCount = static_cast<std::int32_t>(header.directoryLength >> 6);
        // The block is not initialised, so zeros found in the table later were put there by
        // P_ReadDirectory. The pointer replaces the previous one; a test that loads twice must
        // release the directory in between.
        pakArchive.entries = static_cast<PakEntry*>(std::malloc(header.directoryLength));
        // When this fails, the count and the table stay set, which lets tests look at what a
        // partial read left behind.
        return P_ReadDirectory(header.directoryOffset, pakArchive.entryCount, pakArchive.entries);
    }

    // Checks owner and caption of each recorded box on the way and returns only the texts, in the
    // order shown. It does not clear the record, so boxes add up until a test clears them itself.
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const RecordedMessageBox& box : RecordedMessageBoxes()) {
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.caption, "ERROR");
            texts.push_back(box.text);
        }
        return texts;
    }

    std::filesystem::path dir;
};

TEST_F(PakArchiveTest, HeaderTestNeedsAllTwelveBytesAndTheExactSignature) {
    struct Case {
        const char* label;
        std::string bytes;
        int result;
        std::size_t boxes;
    };
    // The length is given because the text contains zero bytes. The eight bytes are the
    // little-endian numbers 12 and 64, the directory's offset and length.
    const std::string tail("\x0C\0\0\0\x40\0\0\0", 8);
    // A wrong signature in a complete header is refused silently; a header of fewer than 12 bytes
    // is refused with one box, even when its first four bytes are right.
    const Case cases[] = {
        {"signature", "PACK" + tail, 1, 0},
        {"lower case", "pack" + tail, 0, 0},
        {"one letter off", "PACX" + tail, 0, 0},
        {"signature but short", "PACK" + tail.substr(0, 4), 0, 1},
        {"empty file", "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordedMessageBoxes().clear();
        // Sets the bytes directly, without Put, so the file can be shorter than a header.
        ArchiveImage image{c.bytes};
        ASSERT_NE(P_OpenPak(WriteFile(image).c_str()), nullptr);
        PakHeader header{};
        EXPECT_EQ(P_ReadHeader(header), c.result);
        // The list holds c.boxes copies of the text and is empty for 0.
        EXPECT_EQ(BoxTexts(), std::vector<std::string>(c.boxes, kShortRead));
        if (c.result == 1) {
            EXPECT_EQ(header.directoryOffset, 12);
            EXPECT_EQ(header.directoryLength, 64u);
        }
        P_ClosePak();
        EXPECT_EQ(pakArchive.file, nullptr);
    }
}

TEST_F(PakArchiveTest, MembersAndDirectoryMayLieAnywhere) {
    struct Case {
        const char* label;
        std::vector<Member> members;
        std::int32_t directoryOffset;
    };
    // In the first case the directory takes bytes 12 to 139, two entries of 64, and the first
    // member follows at once. In the last it takes 100 to 227, between the two members.
    const Case cases[] = {
        {"directory first", {{"models/a.mdl", 140, "alpha"}, {"models/b.mdl", 145, "bravo!"}}, 12},
        {"directory last, members reversed with gaps",
         {{"models/a.mdl", 300, "alpha"}, {"models/b.mdl", 40, "bravo!"}},
         1000},
        {"directory between members",
         {{"models/a.mdl", 12, "alpha"}, {"models/b.mdl", 500, "bravo!"}},
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(Load(BuildArchive(c.members, c.directoryOffset)));
        ASSERT_EQ(pakArchive.entryCount, 2);
        for (const Member& m : c.members) {
            const PakEntry* entry = nullptr;
            ASSERT_TRUE(P_FindEntry(m.name.c_str(), entry));
            EXPECT_EQ(entry->offset, m.offset);
            bool complete = false;
            EXPECT_EQ(ReadMember(*entry, &complete), m.data);
            EXPECT_TRUE(complete);
        }
        EXPECT_TRUE(RecordedMessageBoxes().empty());
        // The next case loads again, so the file and the table of this one must go first.
        P_ClosePak();
        P_ReleaseDirectory();
    }
}

TEST_F(PakArchiveTest, EmptyDirectoryIsAcceptedAndEveryLookupMisses) {
    ASSERT_TRUE(Load(BuildArchive({}, 12)));
    EXPECT_EQ(pakArchive.entryCount, 0);
    const PakEntry* entry = nullptr;
    EXPECT_FALSE(P_FindEntry("models/scientist.mdl", entry));
    EXPECT_FALSE(P_FindEntry("", entry));
    // A miss leaves the caller's pointer as it was.
    EXPECT_EQ(entry, nullptr);
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(PakArchiveTest, EntriesAreKeptExactlyAsStored) {
    ArchiveImage image = BuildArchive({{"models/a.mdl", 12, "x"}, {"models/b.mdl", 13, "yz"}}, 15);
    // Bytes after a name's terminating zero stay in the table too.
    image.Put(15 + 20, "junk");
    ASSERT_TRUE(Load(image));
    ASSERT_EQ(pakArchive.entryCount, 2);
    // The whole 128 bytes must match, which also requires PakEntry to have the layout of a stored
    // entry.
    EXPECT_EQ(std::memcmp(pakArchive.entries, image.bytes.data() + 15, 128), 0);
}

TEST_F(PakArchiveTest, LookupIgnoresOnlyAsciiLetterCaseAndTheFirstEqualNameWins) {
    const std::string full56 = "models/" + std::string(45, 'q') + "/end"; // 56 characters
    ASSERT_EQ(full56.size(), 56u);
    const std::vector<Member> members = {
        {"models/scientist.mdl", 1000, "s"},
        {"models/Barney.mdl", 1001, "b"},
        {"MODELS/GMAN.MDL", 1002, "g1"},
        {"models/gman.mdl", 1004, "g2"},
        {"models/a[b.mdl", 1006, "k"},
        {"models/\xC4.mdl", 1007, "u"},
        // The offset's low byte right after the full field is not zero, so a comparison that
        // ran past the field would see it.
        {full56, 0x0211, "f"},
    };
    ASSERT_TRUE(Load(BuildArchive(members, 12)));

    struct Case {
        std::string path;
        int index; // -1: no entry
    };
    // The gman members differ only in case, so even the exact spelling of the second finds index
    // 2, the first. The bytes C4 and E4 differ by the case bit like '[' and '{', and must not
    // match either. The last full-length cases are one character too short and one too long.
    const Case cases[] = {
        {"models/scientist.mdl", 0},
        {"MODELS/Scientist.MDL", 0},
        {"models\\scientist.mdl", -1},
        {"models/scientist.mdl ", -1},
        {" models/scientist.mdl", -1},
        {"models/scientist", -1},
        {"models/scientist.md", -1},
        {"models/scientist.mdlx", -1},
        {"models/barney.mdl", 1},
        {"models/gman.mdl", 2},
        {"MODELS/GMAN.MDL", 2},
        {"models/a[b.mdl", 4},
        {"models/a{b.mdl", -1}, // '[' and '{' differ by the case bit but are not letters
        {"models/\xE4.mdl", -1},
        {full56, 6},
        {"MODELS/" + std::string(45, 'Q') + "/END", 6},
        {full56.substr(0, 55), -1},
        {full56 + "x", -1},
        {"", -1},
    };
    // Serves as a starting value that is not in the table, so a miss that changed the pointer
    // would be noticed.
    PakEntry sentinel{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const PakEntry* entry = &sentinel;
        const bool found = P_FindEntry(c.path.c_str(), entry);
        EXPECT_EQ(found, c.index >= 0);
        // Compares addresses: a hit must point into the loaded table at the expected index.
        EXPECT_EQ(entry, c.index >= 0 ? &pakArchive.entries[c.index] : &sentinel);
    }
    // Lookups go on working on the table once the file is closed.
    P_ClosePak();
    const PakEntry* entry = nullptr;
    EXPECT_TRUE(P_FindEntry("models/gman.mdl", entry));
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(PakArchiveTest, ZeroLengthMemberReadsNothingAndShowsNothing) {
    ASSERT_TRUE(Load(BuildArchive({{"empty.txt", 12, ""}}, 12)));
    const PakEntry* entry = nullptr;
    ASSERT_TRUE(P_FindEntry("empty.txt", entry));
    char untouched = 'u';
    // Nothing to read counts as a complete read.
    EXPECT_TRUE(P_ReadEntry(*entry, &untouched));
    EXPECT_EQ(untouched, 'u');
    EXPECT_TRUE(RecordedMessageBoxes().empty());
}

TEST_F(PakArchiveTest, UnreachableDirectoryShowsOneBoxPerEntryAndReadsZeros) {
    struct Case {
        const char* label;
        std::int32_t directoryOffset;
    };
    // The file holds 400 bytes of non-zero filler after the header, so a read that stayed
    // where the header ended would deliver something.
    const Case cases[] = {{"past the end", 5000}, {"negative", -64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordedMessageBoxes().clear();
        ArchiveImage image;
        image.Header("PACK", c.directoryOffset, 3 * 64);
        // The 400 bytes would be enough for the 192 bytes of the directory, so only a failed seek
        // explains a table of zeros.
        image.Put(12, std::string(400, '\x7F'));
        EXPECT_FALSE(Load(image));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, kShortRead));
        // Load failed, yet the count was set before the directory was read.
        ASSERT_EQ(pakArchive.entryCount, 3);
        const std::string zeros(3 * 64, '\0');
        EXPECT_EQ(std::memcmp(pakArchive.entries, zeros.data(), zeros.size()), 0);
        P_ClosePak();
        P_ReleaseDirectory();
    }
}

TEST_F(PakArchiveTest, DirectoryCutShortKeepsWholeEntriesAndZeroesTheRest) {
    ArchiveImage image = BuildArchive({{"a.bin", 12, "1"}, {"b.bin", 13, "2"}}, 14);
    // The image shrinks from 142 to 88 bytes.
    image.bytes.resize(14 + 64 + 10); // the second entry ends after 10 bytes of its name
    EXPECT_FALSE(Load(image));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kShortRead});
    ASSERT_EQ(pakArchive.entryCount, 2);
    EXPECT_STREQ(pakArchive.entries[0].name, "a.bin");
    EXPECT_EQ(pakArchive.entries[0].offset, 12);
    // The ten bytes that arrived cover this name and are kept; offset and length lie beyond the
    // cut and read as zero.
    EXPECT_STREQ(pakArchive.entries[1].name, "b.bin");
    EXPECT_EQ(pakArchive.entries[1].offset, 0);
    EXPECT_EQ(pakArchive.entries[1].length, 0u);
}

TEST_F(PakArchiveTest, MissingFileShowsBothBoxesInOrder) {
    EXPECT_EQ(P_OpenPak((dir / "no such.pak").string().c_str()), nullptr);
    EXPECT_EQ(pakArchive.file, nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"SafeOpenRead: fopen failed!",
                                                    "P_OpenPak: Can't open .pak file!"}));
}

TEST_F(PakArchiveTest, MemberBeyondTheFileIsReportedWithMissingBytesZero) {
    const ArchiveImage image = BuildArchive({{"m.bin", 12, "whole"}}, 17);
    ASSERT_TRUE(Load(image));
    // 81 bytes: the directory starts at 17 and holds one entry of 64.
    const std::int32_t fileSize = static_cast<std::int32_t>(image.bytes.size());
    struct Case {
        const char* label;
        std::int32_t offset;
        std::uint32_t length;
        std::size_t delivered; // bytes of the file that arrive, from offset on
    };
    // The first case asks for 100 bytes from offset 12 and gets the 69 that exist.
    const Case cases[] = {
        {"runs past the end", 12, 100, static_cast<std::size_t>(fileSize - 12)},
        {"last bytes of the file", fileSize - 6, 10, 6},
        {"starts at the end", fileSize, 4, 0},
        {"starts far past the end", 100000, 4, 0},
        {"negative offset", -5, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordedMessageBoxes().clear();
        // Built by hand, since the directory on file describes only a member that fits.
        const PakEntry entry{{}, c.offset, c.length};
        bool complete = true;
        const std::string read = ReadMember(entry, &complete);
        EXPECT_FALSE(complete);
        std::string expected(c.length, '\0');
        // replace throws when its source position lies past the end of the image, as it would for
        // 100000 and for -5, so cases that deliver nothing skip it.
        if (c.delivered > 0) {
            expected.replace(0, c.delivered, image.bytes, c.offset, c.delivered);
        }
        EXPECT_EQ(read, expected);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kShortRead});
    }
}

TEST_F(PakArchiveTest, EntryInsideTheFileIsToldApartFromOneReachingPastIt) {
    const ArchiveImage image = BuildArchive({{"m.bin", 12, "whole"}}, 17);
    ASSERT_TRUE(Load(image));
    const std::int32_t fileSize = static_cast<std::int32_t>(image.bytes.size());
    EXPECT_TRUE(P_EntryInsideFile(PakEntry{{}, 12, 5}));
    // Ending exactly at the file's end still counts as inside, and so does an empty entry that
    // starts there.
    EXPECT_TRUE(P_EntryInsideFile(PakEntry{{}, fileSize - 4, 4}));
    EXPECT_TRUE(P_EntryInsideFile(PakEntry{{}, fileSize, 0}));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(P_EntryInsideFile(PakEntry{{}, fileSize - 4, 5}));
    // As a signed 32-bit number this length would be -1 and seem to fit.
    EXPECT_FALSE(P_EntryInsideFile(PakEntry{{}, 0, 0xFFFFFFFFu}));
    // Offset plus length is 0 here, so the start has to be tested as well as the end.
    EXPECT_FALSE(P_EntryInsideFile(PakEntry{{}, -1, 1}));
    P_ClosePak();
    EXPECT_FALSE(P_EntryInsideFile(PakEntry{{}, 12, 5}));
    // One box for each of the four refusals, including the one after the file was closed.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(4, kShortRead));
}

TEST_F(PakArchiveTest, ReleaseForgetsTheTable) {
    ASSERT_TRUE(Load(BuildArchive({{"a.bin", 12, "1"}}, 13)));
    P_ClosePak();
    P_ClosePak(); // a second close finds nothing open
    P_ReleaseDirectory();
    EXPECT_EQ(pakArchive.entries, nullptr);
    EXPECT_EQ(pakArchive.entryCount, 0);
    const PakEntry* entry = nullptr;
    // With the count at zero the lookup misses without needing a table.
    EXPECT_FALSE(P_FindEntry("a.bin", entry));
}

} // namespace
