// Folder names in the code pages that a system can have: single-byte (1252), double-byte with
// 0x5C as a second byte (932) and UTF-8, each given explicitly, whatever this system's own.
// This program's conversions keep Windows' rules for UTF-8 (see Utf8SystemCodePage).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "plugin/code_page_text.h"
#include "tests/win32/utf8_system_code_page.h"

namespace {

// UTF-8 of "Müller", "表ソ" (Shift-JIS 95 5C 83 5C) and "ā" (no 1252 character, best fit "a").
const std::string kMullerUtf8 = "D:\\M\xC3\xBCller";
const std::string kHyosoUtf8 = "D:\\\xE8\xA1\xA8\xE3\x82\xBD";
const std::string kHyosoShiftJis = "D:\\\x95\x5C\x83\x5C";
const std::string kAMacronUtf8 = "D:\\\xC4\x81";

class CodePageText : public testing::Test {
protected:
    void SetUp() override {
        for (const UINT codePage : {1252u, 932u, UINT(CP_UTF8)}) {
            ASSERT_TRUE(IsValidCodePage(codePage)) << codePage;
        }
    }
};

TEST_F(CodePageText, Utf8FolderNamesInEachCodePage) {
    const struct {
        std::string utf8;
        UINT codePage;
        std::string expected; // empty: not held by the code page
    } cases[] = {
        {"D:\\Games\\Steam", 1252, "D:\\Games\\Steam"},
        {kMullerUtf8, 1252, "D:\\M\xFCller"},
        {kMullerUtf8, CP_UTF8, kMullerUtf8},
        {kHyosoUtf8, CP_UTF8, kHyosoUtf8},
        {kHyosoUtf8, 932, kHyosoShiftJis},
        {kHyosoUtf8, 1252, ""},
        {kAMacronUtf8, 1252, ""}, // no best-fit stand-in
        {kAMacronUtf8, CP_UTF8, kAMacronUtf8},
        {"D:\\M\xC3", CP_UTF8, ""}, // cut inside a character
        {"D:\\M\xC3", 1252, ""},
        {"", CP_UTF8, ""},
    };
    const Utf8SystemCodePage windowsRules(GetModuleHandleA(nullptr));
    ASSERT_TRUE(windowsRules.Active());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8 + " in " + std::to_string(c.codePage));
        EXPECT_EQ(InCodePage(c.utf8, c.codePage), c.expected);
    }
}

TEST_F(CodePageText, TrailingSeparatorsGoAndDoubleByteCharactersStayWhole) {
    const struct {
        std::string text;
        UINT codePage;
        std::string expected;
    } cases[] = {
        {"C:\\Steam\\\\", 1252, "C:\\Steam"},
        {"C:\\Steam", 1252, "C:\\Steam"},
        {"\\\\", 932, ""},
        {"", 932, ""},
        {kHyosoShiftJis, 932, kHyosoShiftJis},
        {kHyosoShiftJis + "\\\\", 932, kHyosoShiftJis},
        {"D:\\\x95\x5C\x41\\", 932, "D:\\\x95\x5C\x41"},
        // The same bytes are single characters in 1252: the 0x5C is a separator there.
        {kHyosoShiftJis, 1252, "D:\\\x95\x5C\x83"},
        {"D:\\\x95", 932, "D:\\\x95"}, // a lead byte without its second byte
        {kMullerUtf8 + "\\", CP_UTF8, kMullerUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " in " + std::to_string(c.codePage));
        EXPECT_EQ(WithoutTrailingSeparators(c.text, c.codePage), c.expected);
    }
}

} // namespace
