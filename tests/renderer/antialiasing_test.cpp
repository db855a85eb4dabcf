// The antialiasing's names on the command line, and the default chosen from the GL renderer's
// name: edge smoothing where GL runs on the processor, multisampling on a graphics card.

#include <gtest/gtest.h>

#include "renderer/antialiasing.h"

namespace {

// Checks that a method's name parses back to the same method, and that the GL renderer's name
// decides the default. Parsing returns a bool and writes through a pointer, so the first two tests
// check both the result and the variable behind the pointer. The last one runs a table of renderer
// names through IsSoftwareRenderer and DefaultAntialiasing together, so that the two cannot drift
// apart.
TEST(Antialiasing, NamesReadBackAsTheirMethods) {
    for (const Antialiasing method :
         {Antialiasing::kMultisample, Antialiasing::kEdgeSmoothing, Antialiasing::kNone}) {
        // Starts from a method other than the expected one, so a parser that returned true without
        // writing would fail below: kNone starts from kMultisample, the others from kNone.
        Antialiasing parsed =
            method == Antialiasing::kNone ? Antialiasing::kMultisample : Antialiasing::kNone;
        ASSERT_TRUE(ParseAntialiasing(AntialiasingName(method), &parsed))
            << AntialiasingName(method);
        EXPECT_EQ(parsed, method);
    }
    EXPECT_STREQ(AntialiasingName(Antialiasing::kMultisample), "msaa");
    EXPECT_STREQ(AntialiasingName(Antialiasing::kEdgeSmoothing), "fxaa");
    EXPECT_STREQ(AntialiasingName(Antialiasing::kNone), "none");
}

TEST(Antialiasing, RefusesOtherNamesAndLeavesTheChoice) {
    // Names must match whole and in lower case: a space at either end or a digit after the name is
    // refused. The bare count "4" is refused here too, though --antialias takes numbers.
    for (const char* text : {"", "MSAA", "fxaa ", " none", "4", "msaa4", "smaa"}) {
        Antialiasing parsed = Antialiasing::kEdgeSmoothing;
        EXPECT_FALSE(ParseAntialiasing(text, &parsed)) << '"' << text << '"';
        EXPECT_EQ(parsed, Antialiasing::kEdgeSmoothing) << '"' << text << '"';
    }
}

TEST(Antialiasing, SoftwareRenderersGetEdgeSmoothingAndGraphicsCardsMultisampling) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"OpenSWR 17.0", true},
        {"GDI Generic", true},
        {"Microsoft Basic Render Driver", true},
        {"Apple Software Renderer", true},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        // Radeon drivers name the LLVM they compile shaders with: still a graphics card.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))", true},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSoftwareRenderer(c.renderer), c.software) << c.renderer;
        EXPECT_EQ(DefaultAntialiasing(c.renderer),
                  c.software ? Antialiasing::kEdgeSmoothing : Antialiasing::kMultisample)
            << c.renderer;
    }
    // A null name counts as a graphics card, just as the empty one in the table does.
    EXPECT_FALSE(IsSoftwareRenderer(nullptr));
    EXPECT_EQ(DefaultAntialiasing(nullptr), Antialiasing::kMultisample);
}

} // namespace
