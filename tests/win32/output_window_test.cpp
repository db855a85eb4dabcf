// The output window: its messages as the running DLL handles them (moves, keys), its import
// of the common controls, and — on a window of this program's own with the same window
// procedure — the pending resize, the scene-ready gate and the pixel format.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/gl_api.h"
#include "plugin/output_window.h"
#include "plugin/plugin_settings.h"
#include "tests/win32/back_buffer_pixel.h"
#include "tests/win32/config_dialog_driver.h"
#include "tests/win32/dll_under_test.h"
#include "tests/win32/pe_imports.h"

namespace {

// ---- the running DLL -----------------------------------------------------------------------

class RunningWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.Loaded());
        ASSERT_TRUE(plugin.PutGame(PakBytes({})));
        ASSERT_EQ(plugin.Init(), 0);
        window = plugin.OutputWindow();
        ASSERT_NE(window, nullptr);
        PumpMessages();
    }

    PluginUnderTest plugin;
    MessageBoxRecorder recorder;
    HWND window = nullptr;
};

TEST_F(RunningWindow, MoveWritesThePositionOnlyWhenTheCornerLiesOnTheDesktop) {
    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    const struct {
        int x, y;
        bool written;
    } cases[] = {
        {desktop.left, desktop.top, true},         {desktop.right, desktop.bottom, true},
        {desktop.left - 1, desktop.top, false},    {desktop.left, desktop.top - 1, false},
        {desktop.right + 1, desktop.top, false},   {desktop.left, desktop.bottom + 1, false},
        {desktop.left + 5, desktop.top + 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        plugin.PutIni("xPos", "777");
        plugin.PutIni("yPos", "777");
        SetWindowPos(window, nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(plugin.IniInt("xPos"), c.written ? c.x : 777);
        EXPECT_EQ(plugin.IniInt("yPos"), c.written ? c.y : 777);
    }
}

TEST_F(RunningWindow, KeysArePostedOnToTheParentUnchanged) {
    MSG waiting;
    while (PeekMessageA(&waiting, plugin.parent, 0, 0, PM_REMOVE)) {
    }
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool forwarded;
    } cases[] = {
        {WM_KEYDOWN, 'K', 0x00250001, true},
        {WM_CHAR, 'k', 0x00250001, false},
        {WM_KEYUP, 'K', static_cast<LPARAM>(0xC0250001u), true},
        {WM_KEYDOWN, VK_ESCAPE, 0x00010001, true},
    };
    for (const auto& c : cases) {
        SendMessageA(window, c.message, c.wParam, c.lParam);
    }
    for (const auto& c : cases) {
        if (!c.forwarded) {
            continue;
        }
        MSG posted;
        ASSERT_TRUE(PeekMessageA(&posted, plugin.parent, 0, 0, PM_REMOVE));
        EXPECT_EQ(posted.message, c.message);
        EXPECT_EQ(posted.wParam, c.wParam);
        EXPECT_EQ(posted.lParam, c.lParam);
    }
    EXPECT_FALSE(PeekMessageA(&waiting, plugin.parent, 0, 0, PM_REMOVE));
}

// The host's message loop ends on the quit message that the window's destruction posts.
TEST_F(RunningWindow, ShutdownDestroysTheWindowAndPostsTheQuitMessage) {
    MSG quit;
    ASSERT_FALSE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    plugin.Quit();
    EXPECT_FALSE(IsWindow(window));
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
}

// A window of the host's own, able to hold a GL context, as a host that draws with GL has.
class HostWindow {
public:
    HostWindow()
        : window(CreateWindowExA(0, "STATIC", "other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr)),
          dc(GetDC(window)) {
        PIXELFORMATDESCRIPTOR format{};
        format.nSize = sizeof format;
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.cColorBits = 24;
        format.cDepthBits = 16;
        SetPixelFormat(dc, ChoosePixelFormat(dc, &format), &format);
    }
    ~HostWindow() {
        wglMakeCurrent(nullptr, nullptr);
        if (context != nullptr) {
            wglDeleteContext(context);
        }
        ReleaseDC(window, dc);
        DestroyWindow(window);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // A context of the host's, current on this thread and cleared to red, so that any frame
    // drawn into it shows.
    bool MakeRedContextCurrent() {
        context = wglCreateContext(dc);
        if (!wglMakeCurrent(dc, context)) {
            return false;
        }
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return true;
    }

    HWND window;
    HDC dc;
    HGLRC context = nullptr;
};

// Closed by the user, the window takes its GL context with it (no longer current, deleted)
// and is forgotten: frames draw nothing, the dialog opens without an owner, the shutdown
// finds nothing to release twice, and a new start-up works. (No box recorder while the dialog
// runs: it would take the dialog for a message box and close it.)
TEST(ClosedWindow, ClosedFromItsSystemMenuItLeavesNoHandleBehind) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    ASSERT_TRUE(plugin.PutGame(PakBytes({})));
    plugin.PutIni("red", "0");
    {
        MessageBoxRecorder recorder;
        ASSERT_EQ(plugin.Init(), 0);
        ASSERT_TRUE(recorder.boxes.empty());
    }
    const HWND window = plugin.OutputWindow();
    ASSERT_NE(window, nullptr);
    PumpMessages();
    const HGLRC context = wglGetCurrentContext();
    ASSERT_NE(context, nullptr);

    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    PumpMessages();
    ASSERT_FALSE(IsWindow(window));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    // The context was deleted: it can no longer be made current on any device context. And
    // frames draw nothing, not even into a context that the host has made current since.
    {
        HostWindow host;
        EXPECT_FALSE(wglMakeCurrent(host.dc, context));
        ASSERT_TRUE(host.MakeRedContextCurrent());
        EXPECT_EQ(plugin.Render(), 0);
        EXPECT_EQ(plugin.Render(), 0);
        EXPECT_EQ(PresentedPixel(), (Rgb{255, 0, 0}));
    }

    ConfigDialogDriver driver;
    driver.Run(plugin.module, {[&](HWND dialog) {
                   EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);
                   MoveSlider(dialog, 1003, 99); // red
                   SendMessageA(dialog, WM_COMMAND, IDOK, 0);
               }});
    EXPECT_NE(driver.dialog, nullptr);
    EXPECT_FALSE(driver.endedByDriver);
    EXPECT_EQ(plugin.IniInt("red"), 99);

    {
        MessageBoxRecorder recorder;
        plugin.Quit();
        plugin.Quit();
        EXPECT_TRUE(recorder.boxes.empty());
        EXPECT_FALSE(plugin.ClassRegistered());
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        PumpMessages();

        ASSERT_EQ(plugin.Init(), 0);
        EXPECT_TRUE(recorder.boxes.empty());
    }
    EXPECT_NE(plugin.OutputWindow(), nullptr);
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(PresentedPixel(), (Rgb{99, 128, 128}));
}

// While this lives, the first box that this thread activates has the output window closed
// from its system menu first, as a user who closes the window while the box waits.
class OutputWindowClosedOnBox {
public:
    OutputWindowClosedOnBox()
        : hook(SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId())) {
        closed() = false;
    }
    ~OutputWindowClosedOnBox() { UnhookWindowsHookEx(hook); }
    OutputWindowClosedOnBox(const OutputWindowClosedOnBox&) = delete;
    OutputWindowClosedOnBox& operator=(const OutputWindowClosedOnBox&) = delete;

private:
    static bool& closed() {
        thread_local bool once = false;
        return once;
    }

    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE && !closed()) {
            char name[16] = {};
            GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
            const std::vector<HWND> windows = ThreadWindowsOfClass("TobbleVis");
            if (std::strcmp(name, "#32770") == 0 && !windows.empty()) {
                closed() = true;
                // Handled by the box's own message loop, before the box is closed.
                PostMessageA(windows.front(), WM_SYSCOMMAND, SC_CLOSE, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK hook;
};

// A box shown while the characters load runs a modal loop, in which the user can close the
// window. Start-up still succeeds, but no frame is drawn then or later, not even into a
// context that the host has made current since; the shutdown finds nothing left to release.
TEST(ClosedWindow, ClosedWhileALoadingBoxWaitsNothingIsDrawn) {
    PluginUnderTest plugin;
    ASSERT_TRUE(plugin.Loaded());
    // The scientist's entry (after the header and its 64 bytes; its length at offset 60)
    // claims more bytes than the archive holds: its short read shows a box.
    std::vector<std::uint8_t> archive =
        PakBytes({{"models/scientist.mdl", std::vector<std::uint8_t>(64, 0)}});
    PutU32(archive, 12 + 64 + 60, 1 << 20);
    ASSERT_TRUE(plugin.PutGame(archive));
    plugin.PutIni("red", "0");
    MessageBoxRecorder recorder;
    {
        OutputWindowClosedOnBox closer;
        EXPECT_EQ(plugin.Init(), 0);
    }
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "SafeRead: fread failed!");
    EXPECT_EQ(plugin.OutputWindow(), nullptr);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    PumpMessages();

    HostWindow host;
    ASSERT_TRUE(host.MakeRedContextCurrent());
    EXPECT_EQ(plugin.Render(), 0);
    EXPECT_EQ(plugin.Render(), 0);
    EXPECT_EQ(PresentedPixel(), (Rgb{255, 0, 0}));

    plugin.Quit();
    EXPECT_EQ(wglGetCurrentContext(), host.context);
    EXPECT_FALSE(plugin.ClassRegistered());
    EXPECT_EQ(recorder.boxes.size(), 1u);
}

// Wine registers the trackbar class whether or not the call is made, so the import is what
// shows that the window initialises the common controls.
TEST_F(RunningWindow, DllImportsInitCommonControls) {
    const std::vector<std::string> names = ImportedNames(plugin.library, "comctl32.dll");
    EXPECT_NE(std::find(names.begin(), names.end(), "InitCommonControls"), names.end());
}

// ---- a window of this program with the same window procedure ---------------------------

class LocalWindow : public testing::Test {
protected:
    static constexpr char kClass[] = "TobbleVisHere";

    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = OutputWndProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        // With a brush the default handling would erase and report it.
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = kClass;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        outputWindow = CreateWindowExA(0, kClass, "here", WS_POPUP | WS_VISIBLE, 50, 60, 200, 200,
                                       nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(outputWindow, nullptr);
        CreateGLContext(outputWindow, outputDC, outputGLContext);
        ASSERT_NE(wglGetCurrentContext(), nullptr);
    }
    void TearDown() override {
        sceneReady = false;
        pluginSettings.resizePending = 0;
        if (outputWindow != nullptr) {
            // Released here, so that the window's destruction finds nothing more to release.
            ReleaseGLContext(outputWindow, outputDC, outputGLContext);
            EXPECT_EQ(wglGetCurrentContext(), nullptr);
            outputDC = nullptr;
            outputGLContext = nullptr;
            DestroyWindow(outputWindow);
            outputWindow = nullptr;
        }
        PumpMessages();
        UnregisterClassA(kClass, GetModuleHandleA(nullptr));
    }

    static RECT WindowRect() {
        RECT rect;
        GetWindowRect(outputWindow, &rect);
        return rect;
    }
};

TEST_F(LocalWindow, ContextIsDoubleBufferedRgbaWithDepth) {
    PIXELFORMATDESCRIPTOR format{};
    ASSERT_NE(DescribePixelFormat(outputDC, GetPixelFormat(outputDC), sizeof format, &format), 0);
    const DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    EXPECT_EQ(format.dwFlags & wanted, wanted);
    EXPECT_EQ(format.iPixelType, PFD_TYPE_RGBA);
    EXPECT_GE(format.cColorBits, 24);
    EXPECT_GE(format.cDepthBits, 16);
}

TEST_F(LocalWindow, PaintAppliesAPendingSizeOnceAtTheSettingsPosition) {
    const struct {
        int size;
        int pixels;
    } cases[] = {{0, 160}, {2, 240}, {1, 200}, {9, 240}, {-1, 240}};
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        pluginSettings.size = c.size;
        pluginSettings.xPos = 30;
        pluginSettings.yPos = 40;
        pluginSettings.resizePending = 1;
        SendMessageA(outputWindow, WM_PAINT, 0, 0);
        EXPECT_EQ(pluginSettings.resizePending.load(), 0);
        const RECT rect = WindowRect();
        EXPECT_EQ(rect.left, 30);
        EXPECT_EQ(rect.top, 40);
        EXPECT_EQ(rect.right - rect.left, c.pixels);
        EXPECT_EQ(rect.bottom - rect.top, c.pixels);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.pixels);
        EXPECT_EQ(viewport[3], c.pixels);
        // The resize brings the 45-degree projection.
        GLfloat projection[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        EXPECT_NEAR(projection[5], 1.0 / std::tan(22.5 * 3.14159265358979 / 180.0), 1e-5);

        // Without a pending change a paint leaves the size alone.
        pluginSettings.size = c.size == 0 ? 2 : 0;
        SendMessageA(outputWindow, WM_PAINT, 0, 0);
        EXPECT_EQ(WindowRect().right - WindowRect().left, c.pixels);
    }
}

TEST_F(LocalWindow, FocusAndPaintDrawOnlyOnceTheSceneIsReady) {
    pluginSettings.red = 0;
    pluginSettings.green = 0;
    pluginSettings.blue = 255;
    const struct {
        bool ready;
        UINT message;
        Rgb shown;
    } cases[] = {
        {false, WM_SETFOCUS, {255, 0, 0}},
        {false, WM_PAINT, {255, 0, 0}},
        {true, WM_SETFOCUS, {0, 0, 255}},
        {true, WM_PAINT, {0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ready ? "ready " : "not ready ") +
                     (c.message == WM_PAINT ? "paint" : "focus"));
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        sceneReady = c.ready;
        EXPECT_EQ(SendMessageA(outputWindow, c.message, 0, 0), 0);
        EXPECT_EQ(PresentedPixel(), c.shown);
    }
}

TEST_F(LocalWindow, DestructionForgetsTheWindowAndReleasesItsContexts) {
    sceneReady = true;
    DestroyWindow(outputWindow);
    EXPECT_EQ(outputWindow, nullptr);
    EXPECT_EQ(outputDC, nullptr);
    EXPECT_EQ(outputGLContext, nullptr);
    EXPECT_FALSE(sceneReady);
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

TEST_F(LocalWindow, WithoutAModuleMovesAreKeptAndKeysGoNowhere) {
    // Created at (50, 60): the move during creation is recorded.
    EXPECT_EQ(pluginSettings.xPos.load(), 50);
    EXPECT_EQ(pluginSettings.yPos.load(), 60);
    SetWindowPos(outputWindow, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(pluginSettings.xPos.load(), 0);
    EXPECT_EQ(pluginSettings.yPos.load(), 0);

    PumpMessages();
    EXPECT_EQ(SendMessageA(outputWindow, WM_KEYDOWN, 'K', 1), 0);
    MSG posted;
    EXPECT_FALSE(PeekMessageA(&posted, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));

    const HDC dc = GetDC(outputWindow);
    EXPECT_EQ(SendMessageA(outputWindow, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(outputWindow, dc);
}

} // namespace
