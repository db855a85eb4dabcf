// Start-up, render and shutdown of the real DLL, driven as a host drives it: every start-up
// failure with its boxes and what it leaves behind, a successful start-up on a small archive,
// and repeated start-ups in one process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "model/gl_api.h"
#include "tests/win32/back_buffer_pixel.h"
#include "tests/win32/dll_under_test.h"

namespace {

constexpr char kParentOwned[] = "parent";
constexpr char kNoOwner[] = "none";

struct ExpectedBox {
    std::string text;
    std::string caption;
    const char* owner; // kParentOwned or kNoOwner
};

std::string OpenFailureText(const std::string& path) {
    return "Error reading " + path + "\n( Is another application using it? )";
}

// The three boxes of an archive that cannot be opened: the reader's two, then start-up's.
std::vector<ExpectedBox> ArchiveMissingBoxes(const std::string& path) {
    return {{"SafeOpenRead: fopen failed!", "ERROR", kNoOwner},
            {"P_OpenPak: Can't open .pak file!", "ERROR", kNoOwner},
            {OpenFailureText(path), "Error", kParentOwned}};
}

std::vector<std::uint8_t> EmptyArchive() {
    return PakBytes({});
}

// A header whose directory fields are given as they are.
std::vector<std::uint8_t> ArchiveWithDirectory(std::uint32_t offset, std::uint32_t length) {
    std::vector<std::uint8_t> bytes = PakBytes({});
    PutU32(bytes, 4, offset);
    PutU32(bytes, 8, length);
    bytes.resize(12 + 128, 0);
    return bytes;
}

bool FileIsOpenElsewhere(const std::string& path) {
    // The C runtime opens files without delete sharing, so an open archive cannot be deleted.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
           !DeleteFileA(path.c_str());
}

// The process's committed private memory, summed over its address space (Wine reports no
// private bytes in its process counters).
long long CommittedPrivateBytes() {
    long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* at = nullptr;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += static_cast<long long>(region.RegionSize);
        }
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) {
            break;
        }
        at = next;
    }
    return total;
}

class Lifecycle : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.Loaded());
        RemoveGameKey();
        gameFolder = plugin.folder + "\\game";
        archivePath = gameFolder + "\\valve\\pak0.pak";
    }
    void TearDown() override { RemoveGameKey(); }

    void PutArchive(const std::vector<std::uint8_t>& bytes) {
        CreateDirectoryA(gameFolder.c_str(), nullptr);
        CreateDirectoryA((gameFolder + "\\valve").c_str(), nullptr);
        ASSERT_TRUE(WriteBytes(archivePath, bytes));
    }

    void ExpectBoxes(const std::vector<ExpectedBox>& expected) {
        ASSERT_EQ(recorder.boxes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("box " + std::to_string(i));
            EXPECT_EQ(recorder.boxes[i].text, expected[i].text);
            EXPECT_EQ(recorder.boxes[i].caption, expected[i].caption);
            const HWND owner = expected[i].owner == kParentOwned ? plugin.parent : nullptr;
            EXPECT_EQ(recorder.boxes[i].owner, owner);
        }
    }

    PluginUnderTest plugin;
    MessageBoxRecorder recorder;
    std::string gameFolder;
    std::string archivePath;
};

enum class GameKey { Missing, WithoutValue, PointsToGame };

// What stands in the way of the window: its class taken by another registration, or the
// window's creation refused by the hook below.
enum class Obstacle { None, ClassTaken, WindowRefused };

// The error code that the refusal leaves as the thread's last error.
constexpr DWORD kRefusalError = ERROR_ACCESS_DENIED;

// Refuses the creation of every output window on this thread while it lives.
class WindowRefusal {
public:
    WindowRefusal() : hook(SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId())) {}
    ~WindowRefusal() { UnhookWindowsHookEx(hook); }
    WindowRefusal(const WindowRefusal&) = delete;
    WindowRefusal& operator=(const WindowRefusal&) = delete;

private:
    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_CREATEWND) {
            char name[32] = {};
            GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
            if (std::strcmp(name, "TobbleVis") == 0) {
                SetLastError(kRefusalError);
                return 1;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK hook;
};

struct StartupFailure {
    const char* name;
    bool directoryInSettings; // else from the registry
    GameKey key;
    std::vector<std::uint8_t> archive; // none written when empty
    Obstacle obstacle;
    // "%path%" in a text stands for the archive path.
    std::vector<ExpectedBox> boxes;
    bool archiveLeftOpen;
};

TEST_F(Lifecycle, EachStartupFailureShowsItsBoxesAndLeavesNoWindow) {
    const std::string pathMark = "%path%";
    const std::vector<StartupFailure> cases = {
        {"no registry key",
         false,
         GameKey::Missing,
         {},
         Obstacle::None,
         {{"Error opening registry key for Half-Life InstallPath", "Error", kParentOwned}},
         false},
        {"registry value missing",
         false,
         GameKey::WithoutValue,
         {},
         Obstacle::None,
         {{"Error reading registry key for Half-Life InstallPath", "Error", kParentOwned}},
         false},
        {"archive missing, directory from the registry",
         false,
         GameKey::PointsToGame,
         {},
         Obstacle::None,
         ArchiveMissingBoxes(pathMark),
         false},
        {"archive missing, directory from the settings, no key",
         true,
         GameKey::Missing,
         {},
         Obstacle::None,
         ArchiveMissingBoxes(pathMark),
         false},
        {"lower-case signature",
         true,
         GameKey::Missing,
         PakBytes({}, "pack"),
         Obstacle::None,
         {{"Error reading pak0.pak file!", "Error", kParentOwned}},
         false},
        {"directory length 100",
         true,
         GameKey::Missing,
         ArchiveWithDirectory(12, 100),
         Obstacle::None,
         {{"Error pak0.pak is not a valid pak file!", "Error", kParentOwned}},
         true},
        {"directory beyond the file",
         true,
         GameKey::Missing,
         ArchiveWithDirectory(4096, 64),
         Obstacle::None,
         {{"Error pak0.pak is not a valid pak file!", "Error", kParentOwned}},
         true},
        {"directory longer than the file",
         true,
         GameKey::Missing,
         ArchiveWithDirectory(12, 0x7FFFFFC0u),
         Obstacle::None,
         {{"Error pak0.pak is not a valid pak file!", "Error", kParentOwned}},
         true},
        {"class already registered",
         true,
         GameKey::Missing,
         EmptyArchive(),
         Obstacle::ClassTaken,
         {{"Error registering window class", "Error", kParentOwned}},
         true},
        {"window not created",
         true,
         GameKey::Missing,
         EmptyArchive(),
         Obstacle::WindowRefused,
         {{"Error creating Window: " + std::to_string(kRefusalError), "Error", kParentOwned}},
         true},
    };
    for (const StartupFailure& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.boxes.clear();
        DeleteFileA(plugin.IniPath().c_str());
        DeleteFileA(archivePath.c_str());
        RemoveGameKey();
        if (c.key != GameKey::Missing) {
            PutGameKey(c.key == GameKey::PointsToGame ? gameFolder.c_str() : nullptr);
        }
        if (c.directoryInSettings) {
            plugin.PutIni("halflife_dir", gameFolder);
        }
        if (!c.archive.empty()) {
            PutArchive(c.archive);
        }
        if (c.obstacle == Obstacle::ClassTaken) {
            WNDCLASSA taken{};
            taken.lpfnWndProc = DefWindowProcA;
            taken.hInstance = plugin.library;
            taken.lpszClassName = "TobbleVis";
            ASSERT_NE(RegisterClassA(&taken), 0);
        }

        {
            std::optional<WindowRefusal> refusal;
            if (c.obstacle == Obstacle::WindowRefused) {
                refusal.emplace();
            }
            EXPECT_EQ(plugin.Init(), 1);
        }
        std::vector<ExpectedBox> boxes = c.boxes;
        for (ExpectedBox& box : boxes) {
            if (const std::size_t at = box.text.find(pathMark); at != std::string::npos) {
                box.text.replace(at, pathMark.size(), archivePath);
            }
        }
        ExpectBoxes(boxes);
        EXPECT_EQ(plugin.OutputWindow(), nullptr);
        EXPECT_EQ(FileIsOpenElsewhere(archivePath), c.archiveLeftOpen);
        EXPECT_EQ(plugin.ClassRegistered(), c.obstacle != Obstacle::None);

        // Shutdown after the failure writes the settings, releases what the start-up took
        // (the archive file included) and is harmless a second time.
        recorder.boxes.clear();
        plugin.Quit();
        plugin.Quit();
        EXPECT_TRUE(recorder.boxes.empty());
        EXPECT_EQ(plugin.IniInt("xPos"), 10);
        EXPECT_FALSE(FileIsOpenElsewhere(archivePath));
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        if (c.obstacle == Obstacle::ClassTaken) {
            UnregisterClassA("TobbleVis", plugin.library);
        }
        EXPECT_FALSE(plugin.ClassRegistered());
        PumpMessages();
    }
}

// A start-up that fails after reading the archive's directory leaves the file open and the
// table held; the next start-up opens its archive afresh and must not keep the old file.
TEST_F(Lifecycle, AStartupAfterAFailedOneClosesTheArchiveThatOneLeftOpen) {
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = plugin.library;
    taken.lpszClassName = "TobbleVis";
    ASSERT_NE(RegisterClassA(&taken), 0);

    PutArchive(EmptyArchive());
    plugin.PutIni("halflife_dir", gameFolder);
    EXPECT_EQ(plugin.Init(), 1);
    EXPECT_TRUE(FileIsOpenElsewhere(archivePath));

    const std::string otherGame = plugin.folder + "\\other";
    const std::string otherArchive = otherGame + "\\valve\\pak0.pak";
    CreateDirectoryA(otherGame.c_str(), nullptr);
    CreateDirectoryA((otherGame + "\\valve").c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(otherArchive, EmptyArchive()));
    plugin.PutIni("halflife_dir", otherGame);
    EXPECT_EQ(plugin.Init(), 1);
    EXPECT_FALSE(FileIsOpenElsewhere(archivePath));
    EXPECT_TRUE(FileIsOpenElsewhere(otherArchive));
    ExpectBoxes({{"Error registering window class", "Error", kParentOwned},
                 {"Error registering window class", "Error", kParentOwned}});

    plugin.Quit();
    EXPECT_FALSE(FileIsOpenElsewhere(otherArchive));
    UnregisterClassA("TobbleVis", plugin.library);
}

TEST_F(Lifecycle, ArchivePathIsTheDirectoryAndTheSuffixAsWritten) {
    const std::string longDirectory = "Q:\\" + std::string(250, 'd');
    const struct {
        std::string directory;
        std::string shownPath;
        std::size_t boxCount; // a path that does not fit is never opened
    } cases[] = {
        {"Q:\\Games\\Half-Life", "Q:\\Games\\Half-Life\\valve\\pak0.pak", 3},
        {"Q:\\Games\\Half-Life\\", "Q:\\Games\\Half-Life\\\\valve\\pak0.pak", 3},
        {longDirectory.substr(0, 244), longDirectory.substr(0, 244) + "\\valve\\pak0.pak", 3},
        {longDirectory, (longDirectory + "\\valve\\pak0.pak").substr(0, 259), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        recorder.boxes.clear();
        plugin.PutIni("halflife_dir", c.directory);
        EXPECT_EQ(plugin.Init(), 1);
        ASSERT_EQ(recorder.boxes.size(), c.boxCount);
        EXPECT_EQ(recorder.boxes.back().text, OpenFailureText(c.shownPath));
        EXPECT_EQ(recorder.boxes.back().owner, plugin.parent);
        plugin.Quit();
    }
}

TEST_F(Lifecycle, StartupShowsTheWindowAndTheBackgroundAtOnce) {
    const struct {
        int size;
        int pixels;
    } cases[] = {{0, 160}, {1, 200}, {2, 240}, {7, 240}};
    PutArchive(EmptyArchive());
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        plugin.PutIni("halflife_dir", gameFolder);
        plugin.PutIni("size", std::to_string(c.size));
        plugin.PutIni("xPos", "30");
        plugin.PutIni("yPos", "40");
        plugin.PutIni("red", "255");
        plugin.PutIni("green", "0");
        plugin.PutIni("blue", "128");

        ASSERT_EQ(plugin.Init(), 0);
        EXPECT_TRUE(recorder.boxes.empty());
        const HWND window = plugin.OutputWindow();
        ASSERT_NE(window, nullptr);
        char title[64] = {};
        GetWindowTextA(window, title, sizeof title);
        EXPECT_STREQ(title, "Singing Tobble");
        EXPECT_EQ(GetWindow(window, GW_OWNER), plugin.parent);
        const LONG style = GetWindowLongA(window, GWL_STYLE);
        EXPECT_TRUE(style & WS_VISIBLE);
        EXPECT_TRUE(style & WS_SYSMENU);
        const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
        EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
        EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
        RECT rect;
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, 30);
        EXPECT_EQ(rect.top, 40);
        EXPECT_EQ(rect.right - rect.left, c.pixels);
        EXPECT_EQ(rect.bottom - rect.top, c.pixels);
        // The archive is closed once the characters are loaded.
        EXPECT_FALSE(FileIsOpenElsewhere(archivePath));
        PutArchive(EmptyArchive());

        // The context stays current on the host's thread; the first frame is presented.
        ASSERT_NE(wglGetCurrentContext(), nullptr);
        EXPECT_EQ(PresentedPixel(), (Rgb{255, 0, 128}));
        // The viewport has the window's whole size, and the start-up projection is the
        // 50-degree one with planes at 0.1 and 10, whatever the size.
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.pixels);
        EXPECT_EQ(viewport[3], c.pixels);
        GLfloat projection[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        const double nearPlane = 0.1, farPlane = 10.0;
        EXPECT_NEAR(projection[0], 1.0 / std::tan(25.0 * 3.14159265358979 / 180.0), 1e-5);
        EXPECT_NEAR(projection[5], 1.0 / std::tan(25.0 * 3.14159265358979 / 180.0), 1e-5);
        EXPECT_NEAR(projection[10], (farPlane + nearPlane) / (nearPlane - farPlane), 1e-5);
        EXPECT_NEAR(projection[14], 2.0 * farPlane * nearPlane / (nearPlane - farPlane), 1e-5);

        for (std::int8_t sample : {std::int8_t{0}, std::int8_t{-128}}) {
            std::memset(plugin.module->waveformData, sample, sizeof plugin.module->waveformData);
            EXPECT_EQ(plugin.Render(), 0);
            EXPECT_EQ(PresentedPixel(), (Rgb{255, 0, 128}));
        }
        PumpMessages();

        plugin.Quit();
        EXPECT_EQ(plugin.OutputWindow(), nullptr);
        EXPECT_FALSE(plugin.ClassRegistered());
        EXPECT_EQ(wglGetCurrentContext(), nullptr);
        EXPECT_EQ(plugin.IniInt("xPos"), 30);
        EXPECT_EQ(plugin.IniInt("size"), c.size);
        PumpMessages();
    }
}

TEST_F(Lifecycle, RepeatedStartupsLeaveNothingBehindAndDoNotGrowMemory) {
    // A character file that loading reads whole, so that an image kept across shutdowns
    // would show as a megabyte per start-up.
    PutArchive(PakBytes({{"models/scientist.mdl", std::vector<std::uint8_t>(1 << 20, 0)}}));
    plugin.PutIni("halflife_dir", gameFolder);

    const auto cycle = [&] {
        const int started = plugin.Init();
        PumpMessages();
        plugin.Quit();
        PumpMessages();
        return started == 0 && plugin.OutputWindow() == nullptr && !plugin.ClassRegistered() &&
               wglGetCurrentContext() == nullptr;
    };

    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(cycle());
    }
    const long long before = CommittedPrivateBytes();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(cycle()) << "cycle " << i;
    }
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_LT(CommittedPrivateBytes() - before, 16ll << 20);
}

} // namespace
