#pragma once
// Windows-side test support: a fresh copy of vis_tobble.dll driven as a host drives it, with
// its own folder (and so its own tobble.ini), a hidden parent window, and a recorder that
// notes and dismisses every message box so that none is ever left waiting.
//
// Header only, so that any Windows-side test program can include it.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "plugin/plugin_records.h"
#include "tests/win32/scratch_files.h"

// ---- PACK archives, written from the format's byte layout ---------------------------------

struct PakMember {
    std::string name;
    std::vector<std::uint8_t> data;
};

inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Header, then the members' data, then the directory of 64-byte entries.
inline std::vector<std::uint8_t> PakBytes(const std::vector<PakMember>& members,
                                          const char (&magic)[5] = "PACK") {
    std::vector<std::uint8_t> bytes(12);
    std::memcpy(bytes.data(), magic, 4);
    std::vector<std::uint32_t> offsets;
    for (const PakMember& member : members) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        bytes.insert(bytes.end(), member.data.begin(), member.data.end());
    }
    const std::size_t directory = bytes.size();
    PutU32(bytes, 4, static_cast<std::uint32_t>(directory));
    PutU32(bytes, 8, static_cast<std::uint32_t>(64 * members.size()));
    bytes.resize(directory + 64 * members.size(), 0);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::size_t entry = directory + 64 * i;
        std::memcpy(&bytes[entry], members[i].name.data(), members[i].name.size());
        PutU32(bytes, entry + 56, offsets[i]);
        PutU32(bytes, entry + 60, static_cast<std::uint32_t>(members[i].data.size()));
    }
    return bytes;
}

// ---- the game's registry entry ------------------------------------------------------------

inline constexpr char kGameKey[] = "Software\\Valve\\Half-Life";

inline void RemoveGameKey() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kGameKey);
}

// Creates the key; with a value, also "InstallPath".
inline void PutGameKey(const char* installPath) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGameKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    if (installPath != nullptr) {
        RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(installPath),
                       static_cast<DWORD>(std::strlen(installPath) + 1));
    }
    RegCloseKey(key);
}

// ---- message boxes --------------------------------------------------------------------------

struct RecordedBox {
    std::string text;
    std::string caption;
    HWND owner;
};

// Records every dialog box that this thread activates and closes it with OK at once.
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        active() = this;
        hook = SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
    }
    ~MessageBoxRecorder() {
        UnhookWindowsHookEx(hook);
        active() = nullptr;
    }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<RecordedBox> boxes;

private:
    static MessageBoxRecorder*& active() {
        thread_local MessageBoxRecorder* recorder = nullptr;
        return recorder;
    }

    static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
        MessageBoxRecorder* recorder = active();
        if (code == HCBT_ACTIVATE && recorder != nullptr) {
            const HWND box = reinterpret_cast<HWND>(wParam);
            char className[16] = {};
            GetClassNameA(box, className, sizeof className);
            if (std::strcmp(className, "#32770") == 0 && box != recorder->lastBox) {
                recorder->lastBox = box;
                char text[1024] = {};
                char caption[256] = {};
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                GetWindowTextA(box, caption, sizeof caption);
                recorder->boxes.push_back({text, caption, GetWindow(box, GW_OWNER)});
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    HHOOK hook = nullptr;
    HWND lastBox = nullptr;
};

// ---- windows and messages -------------------------------------------------------------------

// Dispatches every message waiting for this thread; the quit message that the output window
// posts on its destruction is dropped, as a host that goes on running would.
inline void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

struct WindowSearch {
    const char* className;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectWindowOfClass(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, search->className) == 0) {
        search->found.push_back(window);
    }
    return TRUE;
}

// The top-level windows of this thread whose class has the given name.
inline std::vector<HWND> ThreadWindowsOfClass(const char* className) {
    WindowSearch search{className, {}};
    EnumThreadWindows(GetCurrentThreadId(), CollectWindowOfClass,
                      reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// ---- the plug-in under test -------------------------------------------------------------

// A fresh copy of the DLL in a folder of its own (fresh process-wide state, its own
// tobble.ini), its module filled in as a host fills it, and a hidden parent window.
class PluginUnderTest {
public:
    PluginUnderTest() : folder(MakeScratchFolder()) {
        const std::string copy = folder + "\\vis_tobble.dll";
        CopyFileA((TestProgramFolder() + "\\vis_tobble.dll").c_str(), copy.c_str(), FALSE);
        Load(copy);
    }
    // The DLL where it lies, in a folder that the test may not be able to write; the folder is
    // left as it is.
    explicit PluginUnderTest(std::string dllFolder)
        : folder(std::move(dllFolder)), ownsFolder(false) {
        Load(folder + "\\vis_tobble.dll");
    }

    ~PluginUnderTest() {
        if (module != nullptr) {
            // A host always ends with the shutdown callback; a second one is harmless.
            MessageBoxRecorder dismissAny;
            module->quit(module);
        }
        PumpMessages();
        if (parent != nullptr) {
            DestroyWindow(parent);
        }
        PumpMessages();
        if (library != nullptr) {
            FreeLibrary(library);
        }
        if (ownsFolder) {
            RemoveFolder(folder);
        }
    }
    PluginUnderTest(const PluginUnderTest&) = delete;
    PluginUnderTest& operator=(const PluginUnderTest&) = delete;

    bool Loaded() const { return module != nullptr; }

    std::string IniPath() const { return folder + "\\tobble.ini"; }
    void PutIni(const char* key, const std::string& value) const {
        WritePrivateProfileStringA("Singing Tobble", key, value.c_str(), IniPath().c_str());
    }
    // A game folder of its own holding valve\pak0.pak with these bytes, named in the settings
    // file as the game directory; false when the archive could not be written.
    bool PutGame(const std::vector<std::uint8_t>& archive) const {
        const std::string game = folder + "\\game";
        CreateDirectoryA(game.c_str(), nullptr);
        CreateDirectoryA((game + "\\valve").c_str(), nullptr);
        PutIni("halflife_dir", game);
        return WriteBytes(game + "\\valve\\pak0.pak", archive);
    }
    // The key's value in the file; fallback when it is absent.
    int IniInt(const char* key, int fallback = -12345) const {
        return static_cast<int>(
            GetPrivateProfileIntA("Singing Tobble", key, fallback, IniPath().c_str()));
    }

    int Init() { return module->init(module); }
    int Render() { return module->render(module); }
    void Quit() { module->quit(module); }

    // The output window, or null when this thread has none.
    HWND OutputWindow() const {
        const std::vector<HWND> windows = ThreadWindowsOfClass("TobbleVis");
        return windows.empty() ? nullptr : windows.front();
    }
    bool ClassRegistered() const {
        WNDCLASSA info;
        return GetClassInfoA(library, "TobbleVis", &info) != 0;
    }

    std::string folder;
    HMODULE library = nullptr;
    PluginModule* module = nullptr;
    HWND parent = nullptr;

private:
    static constexpr char kParentClass[] = "TobbleTestHost";

    void Load(const std::string& dll) {
        library = LoadLibraryA(dll.c_str());
        if (library == nullptr) {
            return;
        }
        using GetHeader = PluginHeader* (*)();
        const auto getHeader = reinterpret_cast<GetHeader>(
            reinterpret_cast<void (*)()>(GetProcAddress(library, "winampVisGetHeader")));
        if (getHeader == nullptr) {
            return;
        }
        module = getHeader()->getModule(0);

        WNDCLASSA parentClass{};
        parentClass.lpfnWndProc = DefWindowProcA;
        parentClass.hInstance = GetModuleHandleA(nullptr);
        parentClass.lpszClassName = kParentClass;
        RegisterClassA(&parentClass); // kept for the whole program; fails harmlessly later
        parent = CreateWindowExA(0, kParentClass, "host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        module->parentWindow = parent;
        module->libraryInstance = library;
        module->sampleRate = 44100;
        module->channelCount = 2;
    }

    bool ownsFolder = true;
};
