// The version information of the built DLL as the file's Properties read it: the fixed record
// and the strings of the translation that the resource names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/win32/scratch_files.h"

namespace {

class DllVersionInfo : public testing::Test {
protected:
    void SetUp() override {
        const std::string dll = TestProgramFolder() + "\\vis_tobble.dll";
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
        ASSERT_GT(size, 0u) << dll << " has no version information";
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, block.data()));
    }

    // The value at a path of the block, empty when there is none.
    std::string Text(const std::string& path) {
        // VerQueryValueA hands back a pointer into block, not a copy, so block has to outlive it;
        // the returned string is a copy of its own.
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block.data(), path.c_str(), &value, &length) || length == 0) {
            return {};
        }
        return std::string(static_cast<const char*>(value)); // the value ends in a zero
    }

    std::vector<char> block;
};

TEST_F(DllVersionInfo, FixedRecordHoldsTheProjectVersionForFileAndProduct) {
    void* value = nullptr;
    UINT length = 0;
    // The path of a single backslash names the root of the block, where the fixed record is.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD high = MAKELONG(TOBBLE_VERSION_MINOR, TOBBLE_VERSION_MAJOR);
    const DWORD low = MAKELONG(TOBBLE_VERSION_TWEAK, TOBBLE_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // A flag bit counts only where the mask has the same bit set, so bits outside the mask are
    // dropped before the check.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a debug or pre-release build";
}

TEST_F(DllVersionInfo, StringsOfTheListedTranslationNameTheProductAndItsLicence) {
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    // One translation is two 16-bit words, language then code page; four bytes are the least that
    // make both reads below valid.
    ASSERT_GE(length, 4u);
    const auto* translation = static_cast<const WORD*>(value);
    char table[64];
    // The string table is named by both words as four hex digits each: 0x0409 and 0x04b0 give
    // "\StringFileInfo\040904b0\". Without the zero padding the name would match no table.
    std::snprintf(table, sizeof table, "\\StringFileInfo\\%04x%04x\\", translation[0],
                  translation[1]);
    const std::string prefix = table;

    // Text returns an empty string for a missing entry, so an absent name shows as a mismatch.
    EXPECT_EQ(Text(prefix + "ProductName"), "Singing Tobble");
    EXPECT_EQ(Text(prefix + "OriginalFilename"), "vis_tobble.dll");
    EXPECT_EQ(Text(prefix + "FileVersion"), TOBBLE_VERSION);
    EXPECT_EQ(Text(prefix + "ProductVersion"), TOBBLE_VERSION);
    EXPECT_NE(Text(prefix + "FileDescription").find("Winamp"), std::string::npos);
    const std::string copyright = Text(prefix + "LegalCopyright");
    EXPECT_NE(copyright.find("Copyright (c) "), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("Singing Tobble"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("MIT License"), std::string::npos) << copyright;
}

} // namespace
