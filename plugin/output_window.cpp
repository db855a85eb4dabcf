#include "plugin/output_window.h"

#include <commctrl.h>

#include <cstdio>

#include "model/gl_api.h"
#include "plugin/player_scene.h"
#include "plugin/plugin_settings.h"
#include "plugin/settings_file.h"

std::atomic<HWND> outputWindow = nullptr;
HDC outputDC = nullptr;
HGLRC outputGLContext = nullptr;
bool sceneReady = false;

void CreateGLContext(HWND window, HDC& dc, HGLRC& context) {
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 24;
    format.cDepthBits = 16;
    format.iLayerType = PFD_MAIN_PLANE;
    static_assert(sizeof format == 40);

    // No result is tested: if a step fails, the GL calls that follow draw nothing.
    dc = GetDC(window);
    SetPixelFormat(dc, ChoosePixelFormat(dc, &format), &format);
    context = wglCreateContext(dc);
    wglMakeCurrent(dc, context);
}

void ReleaseGLContext(HWND window, HDC dc, HGLRC context) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
}

void ApplyWindowSize() {
    const WindowSize& size = SizeForSetting(pluginSettings.size.load());
    SetViewAndProjection(size);
    SetWindowPos(outputWindow, nullptr, pluginSettings.xPos.load(), pluginSettings.yPos.load(),
                 size.width, size.height, SWP_NOZORDER);
}

namespace {

constexpr char kClassName[] = "TobbleVis";

// The class registered by the running (or failed) start-up, so that shutdown unregisters
// only what exists.
HINSTANCE registeredClassInstance = nullptr;
bool classRegistered = false;

bool RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = OutputWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (RegisterClassA(&windowClass) == 0) {
        return false;
    }
    registeredClassInstance = instance;
    classRegistered = true;
    return true;
}

const PluginModule* AttachedModule(HWND window) {
    return reinterpret_cast<const PluginModule*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void PresentScene() {
    DrawSceneFrame();
    SwapBuffers(outputDC);
}

// Only a position whose top-left corner lies on the desktop window is kept, so that a window
// dragged off the screen comes back where it was last seen.
void RecordPosition(HWND window) {
    RECT desktop;
    RECT own;
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(window, &own);
    if (own.left < desktop.left || own.left > desktop.right || own.top < desktop.top ||
        own.top > desktop.bottom) {
        return;
    }
    pluginSettings.xPos = own.left;
    pluginSettings.yPos = own.top;
    // During creation no module is attached yet: the position is kept but not written.
    if (const PluginModule* module = AttachedModule(window)) {
        SaveSettings(module);
    }
}

// The output window is going: closed from its system menu, taken down with its owner, or
// destroyed by the shutdown. Its device context and the GL context on it go with it (while
// the window still exists and the context is current on this, the window's thread), so that
// nothing draws into a dead window and the shutdown finds nothing left to release twice.
void ForgetOutputWindow(HWND window) {
    if (window != outputWindow) {
        return;
    }
    sceneReady = false;
    if (outputGLContext != nullptr || outputDC != nullptr) {
        ReleaseGLContext(window, outputDC, outputGLContext);
        outputGLContext = nullptr;
        outputDC = nullptr;
    }
    outputWindow = nullptr;
}

void Paint(HWND window) {
    if (pluginSettings.resizePending.exchange(0) != 0) {
        ApplyWindowSize();
    }
    if (sceneReady) {
        DrawSceneFrame();
    }
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    EndPaint(window, &paint);
    if (sceneReady) {
        SwapBuffers(outputDC);
    }
}

} // namespace

bool OpenOutputWindow(PluginModule* module, const WindowSize& size, char (&failure)[64]) {
    const HINSTANCE instance = static_cast<HINSTANCE>(module->libraryInstance);
    if (!RegisterWindowClass(instance)) {
        std::snprintf(failure, sizeof failure, "Error registering window class");
        return false;
    }
    outputWindow = CreateWindowExA(
        WS_EX_APPWINDOW | WS_EX_TOOLWINDOW, kClassName, module->description,
        WS_VISIBLE | WS_SYSMENU, pluginSettings.xPos.load(), pluginSettings.yPos.load(), size.width,
        size.height, static_cast<HWND>(module->parentWindow), nullptr, instance, nullptr);
    if (outputWindow == nullptr) {
        std::snprintf(failure, sizeof failure, "Error creating Window: %d",
                      static_cast<int>(GetLastError()));
        return false;
    }
    CreateGLContext(outputWindow, outputDC, outputGLContext);
    // The window's procedure finds the module here: for the settings file and the host's window.
    SetWindowLongPtrA(outputWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(module));
    ShowWindow(outputWindow, SW_SHOWNORMAL);
    return true;
}

void CloseOutputWindow() {
    if (outputGLContext != nullptr || outputDC != nullptr) {
        ReleaseGLContext(outputWindow, outputDC, outputGLContext);
        outputGLContext = nullptr;
        outputDC = nullptr;
    }
    if (outputWindow != nullptr) {
        DestroyWindow(outputWindow);
        outputWindow = nullptr;
    }
    if (classRegistered) {
        UnregisterClassA(kClassName, registeredClassInstance);
        classRegistered = false;
        registeredClassInstance = nullptr;
    }
}

LRESULT CALLBACK OutputWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The configuration dialog's sliders are common controls.
        InitCommonControls();
        return 0;
    case WM_DESTROY:
        ForgetOutputWindow(window);
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        RecordPosition(window);
        return 0;
    case WM_ERASEBKGND:
        // GL paints every pixel; erasing first would only flicker.
        return 0;
    case WM_SETFOCUS:
        if (sceneReady) {
            PresentScene();
        }
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The host handles keys pressed while its visualization has the focus.
        if (const PluginModule* module = AttachedModule(window)) {
            PostMessageA(static_cast<HWND>(module->parentWindow), message, wParam, lParam);
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
