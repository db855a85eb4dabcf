#include "display/output_window.h"

#include <commctrl.h>

#include "display/gl_state.h"
#include "display/scene_frame.h"
#include "model/gl_api.h"
#include "plugin/plugin_records.h"
#include "settings/plugin_settings.h"
#include "settings/settings_file.h"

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
