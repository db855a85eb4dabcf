// The plug-in's records as the host sees them: the built DLL loaded by name, its one export
// called, and the records read through the byte offsets of the host's 32-bit layout.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "plugin/plugin_records.h"

namespace {

using GetHeader = PluginHeader* (*)();

// Copies four bytes out with memcpy, so the offset needs no alignment and the record's declared
// type plays no part. The caller keeps offset + 4 within the record, as nothing here checks it.
std::uint32_t Word(const void* record, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

// Narrows a pointer to the width that Word reads, so the two can be compared. Nothing is lost only
// where pointers are 32 bits wide, as the host's layout has them.
std::uint32_t Address(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The header, and the module record and texts reached through it, lie in the DLL's image, so they
// are valid only until TearDown frees the library.
class LoadedPlugin : public testing::Test {
protected:
    void SetUp() override {
        library = LoadLibraryA("vis_tobble.dll");
        ASSERT_NE(library, nullptr) << "vis_tobble.dll not found beside the test program";
        const FARPROC proc = GetProcAddress(library, "winampVisGetHeader");
        ASSERT_NE(proc, nullptr);
        // The detour through void (*)() keeps compilers that warn about casts between unlike
        // function types quiet.
        getHeader = reinterpret_cast<GetHeader>(reinterpret_cast<void (*)()>(proc));
        header = getHeader();
        ASSERT_NE(header, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a failed assertion in SetUp, so the library may
        // still be null here.
        if (library != nullptr) {
            FreeLibrary(library);
        }
    }

    // Whether a pointer read from a record lies inside the loaded DLL's image.
    bool InImage(std::uint32_t address) const {
        // A module handle is the address at which the image is mapped, so the DOS header lies
        // there and its e_lfanew leads to the NT headers.
        const auto base = reinterpret_cast<const unsigned char*>(library);
        IMAGE_DOS_HEADER dos;
        std::memcpy(&dos, base, sizeof dos);
        IMAGE_NT_HEADERS nt;
        std::memcpy(&nt, base + dos.e_lfanew, sizeof nt);
        const std::uint32_t start = Address(base);
        // The lower bound is tested first, so the unsigned subtraction cannot wrap. With start
        // 0x10000000 and an image of 0x20000 bytes, 0x1001FFFF is inside and 0x10020000 is not.
        return address >= start && address - start < nt.OptionalHeader.SizeOfImage;
    }

    // Follows the address unchecked: the tests assert InImage first, so that a bad pointer ends
    // the test instead of crashing it.
    const char* Text(std::uint32_t address) const {
        return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address));
    }

    HMODULE library = nullptr;
    GetHeader getHeader = nullptr;
    PluginHeader* header = nullptr;
};

TEST_F(LoadedPlugin, ExportReturnsTheSameHeaderEveryCall) {
    EXPECT_EQ(getHeader(), header);
    EXPECT_EQ(getHeader(), header);
}

TEST_F(LoadedPlugin, HeaderBytesCarryVersionDescriptionAndModuleQuery) {
    EXPECT_EQ(Word(header, 0), 0x101u);
    const std::uint32_t description = Word(header, 4);
    ASSERT_TRUE(InImage(description));
    EXPECT_STREQ(Text(description), "Mossik's Singing Tobble v1.0");
    const std::uint32_t query = Word(header, 8);
    EXPECT_TRUE(InImage(query));
    // Ties the raw offset to the struct: byte 8 and the getModule member must hold the same
    // function.
    EXPECT_EQ(query, Address(reinterpret_cast<const void*>(header->getModule)));
}

TEST_F(LoadedPlugin, ModuleQueryOffersOneModuleAtIndexZero) {
    // The negative indices catch a query that checks only the upper bound.
    const struct {
        std::int32_t index;
        bool found;
    } cases[] = {{0, true}, {1, false}, {-1, false}, {2, false}, {INT32_MIN, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(header->getModule(c.index) != nullptr, c.found) << "index " << c.index;
    }
    EXPECT_EQ(header->getModule(0), header->getModule(0));
}

// No callback runs before these reads, so they show the record's initial values.
TEST_F(LoadedPlugin, ModuleBytesAtLoadMatchTheHostLayout) {
    const PluginModule* module = header->getModule(0);
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(InImage(Address(module)));

    const std::uint32_t description = Word(module, 0);
    ASSERT_TRUE(InImage(description));
    EXPECT_STREQ(Text(description), "Singing Tobble");

    const struct {
        std::size_t offset;
        std::uint32_t value;
        const char* field;
    } words[] = {
        {4, 0, "parent window"},
        {8, 0, "library instance"},
        {12, 0, "sample rate"},
        {16, 0, "channel count"},
        {20, 2, "latency"},
        {24, 2, "delay"},
        {28, 0, "spectrum channels requested"},
        {32, 2, "waveform channels requested"},
        {2356, 0, "host word"},
    };
    for (const auto& w : words) {
        EXPECT_EQ(Word(module, w.offset), w.value) << w.field << " at byte " << w.offset;
    }

    // Spectrum block (36) and waveform block (1188) together run up to the first callback.
    const auto bytes = reinterpret_cast<const unsigned char*>(module);
    // Each block takes 1152 bytes: 36 + 1152 = 1188, and 1188 + 1152 = 2340. The assertion stops
    // at the first nonzero byte.
    for (std::size_t offset = 36; offset < 2340; ++offset) {
        ASSERT_EQ(bytes[offset], 0) << "sample byte " << offset;
    }
    // The sweep above cannot tell where one block ends, so this pins the boundary.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(module->waveformData), bytes + 1188);

    const struct {
        std::size_t offset;
        const void* field;
        const char* name;
    } callbacks[] = {
        {2340, reinterpret_cast<const void*>(module->config), "configuration"},
        {2344, reinterpret_cast<const void*>(module->init), "start-up"},
        {2348, reinterpret_cast<const void*>(module->render), "render"},
        {2352, reinterpret_cast<const void*>(module->quit), "shutdown"},
    };
    for (const auto& c : callbacks) {
        const std::uint32_t address = Word(module, c.offset);
        EXPECT_TRUE(InImage(address)) << c.name << " callback at byte " << c.offset;
        EXPECT_EQ(address, Address(c.field)) << c.name;
        // No two slots may share a function. Both loops bind by reference, since the address
        // comparison is what skips a slot's comparison with itself.
        for (const auto& other : callbacks) {
            if (&other != &c) {
                EXPECT_NE(address, Word(module, other.offset)) << c.name << " and " << other.name;
            }
        }
    }
}

} // namespace
