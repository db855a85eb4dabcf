#include "renderer/offscreen_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace {

bool Fail(std::string& error, const char* what) {
    error = std::string(what) + " (EGL error 0x" + [] {
        char text[16];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(eglGetError()));
        return std::string(text);
    }() + ")";
    return false;
}

bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

} // namespace

bool OpenOffscreenContext(int width, int height, int samples, bool alpha, OffscreenContext& gl,
                          std::string& error) {
    // No X server or Wayland compositor: Mesa's surfaceless platform renders with llvmpipe
    // (or a GPU's render node) into surfaces of its own.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        error = "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)";
        return false;
    }
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        error = "EGL has no eglGetPlatformDisplayEXT";
        return false;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        return Fail(error, "cannot open EGL's surfaceless display");
    }
    gl.display = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        return Fail(error, "EGL offers no desktop OpenGL");
    }
    const bool multisample = samples > 1;
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 alpha ? 8 : 0,
                                 EGL_DEPTH_SIZE,
                                 16,
                                 EGL_SAMPLE_BUFFERS,
                                 multisample ? 1 : 0,
                                 EGL_SAMPLES,
                                 multisample ? samples : 0,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &found) || found < 1) {
        error = "EGL has no pbuffer configuration with 8-bit colour" +
                std::string(alpha ? " and alpha" : "") +
                (multisample ? " and " + std::to_string(samples) + " samples" : std::string());
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        return Fail(error, ("cannot make a " + std::to_string(width) + "x" +
                            std::to_string(height) + " pbuffer")
                               .c_str());
    }
    gl.surface = surface;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        return Fail(error, "cannot create an OpenGL context");
    }
    gl.context = context;
    if (!eglMakeCurrent(display, surface, surface, context)) {
        return Fail(error, "cannot make the OpenGL context current");
    }
    return true;
}

void CloseOffscreenContext(OffscreenContext& gl) {
    if (gl.display == nullptr) {
        return;
    }
    eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gl.context != nullptr) {
        eglDestroyContext(gl.display, gl.context);
    }
    if (gl.surface != nullptr) {
        eglDestroySurface(gl.display, gl.surface);
    }
    eglTerminate(gl.display);
    gl = OffscreenContext{};
}
