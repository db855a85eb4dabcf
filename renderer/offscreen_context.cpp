/*
 * Sets up OpenGL without a window, gives it framebuffers to draw into, and copies finished
 * pictures out. OpenOffscreenContext goes from display to surface to context, looks up the
 * framebuffer functions, and then makes the framebuffers. Each handle is stored in the
 * OffscreenContext as soon as it exists, so CloseOffscreenContext can release a setup that stopped
 * halfway. ReadFrame and CloseOffscreenContext need the context current on the calling thread.
 */
#include "renderer/offscreen_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

#include "model/gl_api.h"
#include <GL/glext.h>

namespace {

// The framebuffer calls of GL 3.0, which the system's GL headers do not declare as functions.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer;
};
// Filled by OpenOffscreenContext and shared by everything here; the pointers are null until then.
FramebufferCalls calls{};

template <typename T> bool Find(T& call, const char* name) {
    call = reinterpret_cast<T>(eglGetProcAddress(name));
    return call != nullptr;
}

// Stops at the first function that is not found, which leaves the later pointers as they were.
bool FindFramebufferCalls() {
    return Find(calls.genFramebuffers, "glGenFramebuffers") &&
           Find(calls.deleteFramebuffers, "glDeleteFramebuffers") &&
           Find(calls.bindFramebuffer, "glBindFramebuffer") &&
           Find(calls.genRenderbuffers, "glGenRenderbuffers") &&
           Find(calls.deleteRenderbuffers, "glDeleteRenderbuffers") &&
           Find(calls.bindRenderbuffer, "glBindRenderbuffer") &&
           Find(calls.renderbufferStorageMultisample, "glRenderbufferStorageMultisample") &&
           Find(calls.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           Find(calls.checkFramebufferStatus, "glCheckFramebufferStatus") &&
           Find(calls.blitFramebuffer, "glBlitFramebuffer");
}

// Must directly follow the failed EGL call, because eglGetError reports on the latest call and
// then resets. The longest suffix, with 8 hexadecimal digits, takes 23 characters and fits the
// buffer. Returns false so that callers can return its result.
bool Fail(std::string& error, const std::string& what) {
    char code[32];
    std::snprintf(code, sizeof code, " (EGL error 0x%x)", static_cast<unsigned>(eglGetError()));
    error = what + code;
    return false;
}

// Matches whole names in a list separated by spaces. A plain strstr would also accept a longer
// name that merely begins with the wanted one, so both neighbours are checked and the search goes
// on one character further. A null list, which EGL gives when it has no client extensions, counts
// as empty.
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

// A framebuffer with a colour buffer (8 bits a channel, alpha too) and, when depth is set,
// a 16-bit depth buffer, as the plug-in's window asks for.
bool MakeFramebuffer(OffscreenContext& gl, int samples, bool depth, unsigned& framebuffer,
                     unsigned* renderbuffers) {
    calls.genFramebuffers(1, &framebuffer);
    calls.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // renderbuffers needs room for two names when depth is set, otherwise for one. The colour
    // buffer comes first.
    calls.genRenderbuffers(depth ? 2 : 1, renderbuffers);
    calls.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    // A sample count of 0 gives ordinary storage. Colour and depth must use the same count, or the
    // framebuffer is incomplete.
    calls.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, gl.width, gl.height);
    calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  renderbuffers[0]);
    if (depth) {
        calls.bindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        calls.renderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT16,
                                             gl.width, gl.height);
        calls.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      renderbuffers[1]);
    }
    // The new framebuffer stays bound, also on failure.
    return calls.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

} // namespace

bool OpenOffscreenContext(int width, int height, int samples, OffscreenContext& gl,
                          std::string& error) {
    // No X server or Wayland compositor: Mesa's surfaceless platform renders with llvmpipe
    // (or a GPU's render node).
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
    // Stored only once initialised: while it is null, CloseOffscreenContext does nothing.
    gl.display = display;
    // EGL starts out with OpenGL ES as its API, so this must come before eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        return Fail(error, "EGL offers no desktop OpenGL");
    }
    // The surface only makes the context current; the picture has framebuffers of its own.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    // The call can succeed with no match at all, hence the test of found.
    if (!eglChooseConfig(display, attributes, &config, 1, &found) || found < 1) {
        return Fail(error, "EGL has no pbuffer configuration for OpenGL");
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        return Fail(error, "cannot make a pbuffer");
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
    // Looked up only now that the context is current, and before MakeFramebuffer, which calls
    // through these pointers.
    if (!FindFramebufferCalls()) {
        error = "the OpenGL context has no framebuffer objects";
        return false;
    }
    // MakeFramebuffer takes its size from these two fields.
    gl.width = width;
    gl.height = height;
    const bool multisample = samples > 1;
    if (!MakeFramebuffer(gl, multisample ? samples : 0, true, gl.drawFramebuffer,
                         gl.renderbuffers)) {
        error = "cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                " framebuffer" +
                (multisample ? " with " + std::to_string(samples) + " samples" : std::string());
        return false;
    }
    // Without multisampling both names stay equal, which tells ReadFrame to skip the resolve and
    // CloseOffscreenContext to delete just once. With it, slots 0 and 1 hold the multisampled
    // colour and depth, and slot 2 the colour of the plain framebuffer.
    gl.readFramebuffer = gl.drawFramebuffer;
    if (multisample && !MakeFramebuffer(gl, 0, false, gl.readFramebuffer, gl.renderbuffers + 2)) {
        error = "cannot make a framebuffer to resolve the samples into";
        return false;
    }
    // Making the second framebuffer left that one bound, so the drawing one is put back.
    calls.bindFramebuffer(GL_FRAMEBUFFER, gl.drawFramebuffer);
    return true;
}

void ReadFrame(OffscreenContext& gl, unsigned format, unsigned char* pixels) {
    // glReadPixels cannot read a multisampled framebuffer. The blit averages the samples into the
    // plain one, which is then bound for reading; source and target must have the same size for
    // this.
    if (gl.readFramebuffer != gl.drawFramebuffer) {
        calls.bindFramebuffer(GL_READ_FRAMEBUFFER, gl.drawFramebuffer);
        calls.bindFramebuffer(GL_DRAW_FRAMEBUFFER, gl.readFramebuffer);
        calls.blitFramebuffer(0, 0, gl.width, gl.height, 0, 0, gl.width, gl.height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        calls.bindFramebuffer(GL_READ_FRAMEBUFFER, gl.readFramebuffer);
    }
    // Waits until drawing is done. The caller's memory must hold the whole picture: 1280x720 in
    // GL_RGB takes 1280 * 720 * 3 = 2764800 bytes.
    glReadPixels(0, 0, gl.width, gl.height, format, GL_UNSIGNED_BYTE, pixels);
    calls.bindFramebuffer(GL_FRAMEBUFFER, gl.drawFramebuffer);
}

void CloseOffscreenContext(OffscreenContext& gl) {
    if (gl.display == nullptr) {
        return;
    }
    // The GL objects go first, while the context is still current. A name that is not 0 also means
    // that the function pointers were found.
    if (gl.drawFramebuffer != 0) {
        calls.deleteFramebuffers(1, &gl.drawFramebuffer);
    }
    if (gl.readFramebuffer != 0 && gl.readFramebuffer != gl.drawFramebuffer) {
        calls.deleteFramebuffers(1, &gl.readFramebuffer);
    }
    for (unsigned& renderbuffer : gl.renderbuffers) {
        if (renderbuffer != 0) {
            calls.deleteRenderbuffers(1, &renderbuffer);
        }
    }
    // A context that is still current is not destroyed at once, so it is released first.
    eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gl.context != nullptr) {
        eglDestroyContext(gl.display, gl.context);
    }
    if (gl.surface != nullptr) {
        eglDestroySurface(gl.display, gl.surface);
    }
    eglTerminate(gl.display);
    // Back to null handles, so a second call returns at the top.
    gl = OffscreenContext{};
}
