// Steam's list of library folders: today's and the older layout, the text's escapes,
// comments and whitespace, malformed and non-text files, very long lines and the file-size
// bound.
#include "game/library_folders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Libraries = std::vector<std::string>;

// As Steam writes it today: one block per library, with the games installed in it.
constexpr const char* kTodaysFile = R"("libraryfolders"
{
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
		"contentid"		"4265461218428431234"
		"totalsize"		"0"
		"update_clean_bytes_tally"		"25734553"
		"time_last_update_corruption"		"0"
		"apps"
		{
			"228980"		"385617489"
		}
	}
	"1"
	{
		"path"		"D:\\SteamLibrary"
		"label"		""
		"apps"
		{
			"70"		"512233104"
			"130"		"343823215"
		}
	}
}
)";

// As older Steam clients wrote it: numbered keys whose value is the folder.
constexpr const char* kOlderFile = R"("LibraryFolders"
{
	"TimeNextStatsReport"		"1596048741"
	"ContentStatsID"		"-3791862302839516823"
	"1"		"D:\\SteamLibrary"
	"2"		"E:\\Games\\Steam"
}
)";

TEST(LibraryFolders, ReadsTodaysAndTheOlderLayout) {
    // The raw strings hold doubled backslashes as the file does, and the expected paths hold
    // single ones. Numbers inside an apps block are keys too, but at a deeper level, and must not
    // be listed.
    EXPECT_EQ(ParseLibraryFolders(kTodaysFile),
              (Libraries{"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}));
    // The two statistics keys stand beside the numbered ones and are passed over because they are
    // not numbers.
    EXPECT_EQ(ParseLibraryFolders(kOlderFile), (Libraries{"D:\\SteamLibrary", "E:\\Games\\Steam"}));
}

TEST(LibraryFolders, ResolvesEscapesAndReadsOverCommentsAndWhitespace) {
    // Each text differs in one respect from a plain list. An unknown escape keeps its backslash,
    // and a nested block may hold a path of its own without lending it to the library around it. A
    // library without a usable path is left out, and reading goes on with the next.
    const struct {
        const char* name;
        std::string text;
        Libraries expected;
    } cases[] = {
        {"escapes", R"("libraryfolders"{"1"{"path""a\\b \"q\" \x"}})", {R"(a\b "q" \x)"}},
        {"a single backslash is kept", R"("libraryfolders" { "1" "D:\Games" })", {"D:\\Games"}},
        {"comments",
         "// written by Steam\n\"libraryfolders\" // the list\n{ // \"1\" \"not this\"\n"
         "\"1\" { \"path\" \"a\" } // \"2\" { \"path\" \"b\" }\n}// the end",
         {"a"}},
        {"a comment marker inside a string",
         R"("libraryfolders" { "1" "//server/share" })",
         {"//server/share"}},
        {"no whitespace at all", R"("libraryfolders"{"1"{"path""a"}"2""b"})", {"a", "b"}},
        {"any whitespace", "\xEF\xBB\xBF\r\n\"libraryfolders\"\t\v\f{\r\n\"1\"\r\n\"a\"}", {"a"}},
        {"the root and the path key in any letter case",
         R"("LIBRARYFOLDERS"{"1"{"Path""a"}})",
         {"a"}},
        {"the first path of a block", R"("libraryfolders"{"1"{"path""a""path""b"}})", {"a"}},
        {"nested blocks read over",
         R"("libraryfolders"{"1"{"apps"{"path""x""more"{"path""y"}}"path""a"}})",
         {"a"}},
        {"keys that are not numbers", R"("libraryfolders"{"x1"{"path""a"}"1x""b""-1""c"})", {}},
        {"empty paths", R"("libraryfolders"{"1"{"path"""}"2"""})", {}},
        {"a block without a path", R"("libraryfolders"{"1"{"label""a"}"2""b"})", {"b"}},
        {"another root", R"("other"{"1"{"path""a"}}"libraryfolders"{"1""b"})", {"b"}},
        {"a path outside the list", R"("libraryfolders"{}"path""a""1""b")", {}},
        {"an empty text", "", {}},
    };
    for (const auto& c : cases) {
        // The name is printed on failure, since the cases share this one line.
        EXPECT_EQ(ParseLibraryFolders(c.text), c.expected) << c.name;
    }
}

TEST(LibraryFolders, StopsAtMalformedTextKeepingTheLibrariesCompleteBeforeIt) {
    const std::string todays = kTodaysFile;
    // Spelled with two backslashes after escaping, to match the text as it stands in the file.
    const std::string secondLibrary = "\"D:\\\\SteamLibrary\"";
    // Counted from the opening quote, five characters keep the quote, the drive, the colon and
    // both backslashes, so the cut falls inside the string.
    const std::size_t inSecondPath = todays.find(secondLibrary) + 5;
    const Libraries first = {"C:\\Program Files (x86)\\Steam"};
    // A library written as a block counts only once its closing brace has been read; a path
    // without that brace is dropped. A numbered key with a plain value counts at once, so it
    // survives even when the root block is never closed. After the first error nothing more is
    // read, not even a well-formed second list.
    const struct {
        const char* name;
        std::string text;
        Libraries expected;
    } cases[] = {
        {"truncated inside the second library's path", todays.substr(0, inSecondPath), first},
        {"truncated after the second library's path",
         todays.substr(0, todays.find(secondLibrary) + secondLibrary.size()), first},
        {"unclosed root block", R"("libraryfolders" { "1" { "path" "a" } "2" "b")", {"a", "b"}},
        {"unclosed library block", R"("libraryfolders" { "1" { "path" "a" )", {}},
        {"a key without a value", R"("libraryfolders" { "1" "a" "2" })", {"a"}},
        {"an unquoted word", R"("libraryfolders" { "1" "a" 2 "b" })", {"a"}},
        {"a single slash", R"("libraryfolders" { "1" "a" / "2" "b" })", {"a"}},
        {"a brace too many",
         R"("libraryfolders" { "1" "a" } } "libraryfolders" { "2" "b" })",
         {"a"}},
        {"a value that is a brace", R"("libraryfolders" { "1" "a" "2" } )", {"a"}},
        {"a zero byte in a string",
         std::string("\"libraryfolders\"{\"1\"\"a\"\"2\"\"b\0c\"}", 29),
         {"a"}},
        {"a zero byte between tokens",
         std::string("\"libraryfolders\"{\"1\"\"a\"\0\"2\"\"b\"}", 28),
         {"a"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseLibraryFolders(c.text), c.expected) << c.name;
    }
}

TEST(LibraryFolders, ANonTextFileListsNothing) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) {
        // 131 is odd, so the values run through all 256 bytes before they repeat, 16 times in
        // total.
        binary += char((i * 131 + 7) % 256);
    }
    // The length is explicit because the data contains zero bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // The last text is a single quote, a string that opens and never ends.
    for (const std::string& text : {binary, png, std::string(1000, '\0'), std::string("\"")}) {
        EXPECT_TRUE(ParseLibraryFolders(text).empty());
    }
}

TEST(LibraryFolders, ReadsLinesOfAMegabyte) {
    const std::string megabyte(1 << 20, 'x');
    // The long run of characters appears in a comment, in a value that is skipped and in a path
    // that is kept. The short library at the end shows that reading continued after all three.
    const std::string text = "// " + megabyte + "\n\"libraryfolders\" { \"1\" { \"path\" \"a\" " +
                             "\"apps\" { \"70\" \"" + megabyte + "\" } } \"2\" \"" + megabyte +
                             "\" \"3\" \"b\" }";
    EXPECT_EQ(ParseLibraryFolders(text), (Libraries{"a", megabyte, "b"}));
}

// Provides a temporary file whose content each test sets through Write.
class LibraryFoldersFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/tobble_libraryfolders_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        // Only the name is needed; Write opens the file again by its path.
        close(fd);
        path_ = name;
    }
    void TearDown() override { std::remove(path_.c_str()); }
    void Write(const std::string& text) {
        // Replaces the earlier content. The stream closes at the end of the statement, so a read
        // that follows sees all of the text.
        std::ofstream(path_, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    }
    std::string path_;
};

TEST_F(LibraryFoldersFile, ReadsAFileUpToTheBoundAndNothingLarger) {
    const std::string text = kOlderFile;
    Write(text);
    EXPECT_EQ(ReadLibraryFolders(path_.c_str()),
              (Libraries{"D:\\SteamLibrary", "E:\\Games\\Steam"}));
    // Padded with spaces, which the parser skips, to exactly the largest size allowed. The text
    // must be shorter than the bound, or the unsigned subtraction would wrap around.
    const std::string atTheBound =
        text + std::string(kLargestLibraryFoldersFile - text.size(), ' ');
    Write(atTheBound);
    EXPECT_EQ(ReadLibraryFolders(path_.c_str()).size(), 2u);
    // One space more changes nothing in the list itself, so the empty result comes from the size
    // alone.
    Write(atTheBound + " ");
    EXPECT_TRUE(ReadLibraryFolders(path_.c_str()).empty());
    // A file that does not exist gives an empty list, just like one that is too large.
    EXPECT_TRUE(ReadLibraryFolders((path_ + ".missing").c_str()).empty());
}

} // namespace
