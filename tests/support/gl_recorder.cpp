/*
 * Defines the GL and GLU functions itself, so that code linked against it draws nothing and leaves
 * a list of its calls instead. Each function passes its name and arguments, widened to double, to
 * Record, which appends them to the one list that GlCalls returns. The mipmap call appends its
 * entry itself because it also carries pixels. A test calls ResetGl, drives its code, then reads
 * the list, whole or by name.
 */
#include "tests/support/gl_recorder.h"

#include <initializer_list>

#include "model/gl_api.h"

namespace {

// Starts at 1 because GL reserves texture name 0 for the default texture.
GLuint nextTextureName = 1;
bool keepCalls = true;

// Integer and enum arguments need an explicit double() at the call, since a braced list rejects
// narrowing from a non-constant integer; floats widen without it.
void Record(const char* name, std::initializer_list<double> args) {
    if (keepCalls) {
        GlCalls().push_back({name, args, {}});
    }
}

} // namespace

std::vector<GlCall>& GlCalls() {
    // Built on first use, so a GL call made during static initialization already finds the list. A
    // reference to one of its elements may dangle once another call is recorded.
    static std::vector<GlCall> calls;
    return calls;
}

void ResetGl() {
    // Leaves the recording switch alone: after KeepGlCalls(false), a reset doesn't turn recording
    // on again.
    GlCalls().clear();
    nextTextureName = 1;
}

void KeepGlCalls(bool keep) {
    keepCalls = keep;
}

std::vector<GlCall> GlCallsNamed(const std::string& name) {
    // Holds copies, so the result outlives later calls and a ResetGl. It is empty when nothing
    // matches.
    std::vector<GlCall> named;
    for (const GlCall& call : GlCalls()) {
        if (call.name == name) {
            named.push_back(call);
        }
    }
    return named;
}

void glBegin(GLenum mode) {
    Record("glBegin", {double(mode)});
}
void glEnd() {
    Record("glEnd", {});
}
void glTexCoord2f(GLfloat s, GLfloat t) {
    Record("glTexCoord2f", {s, t});
}
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    Record("glColor4f", {r, g, b, a});
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    Record("glVertex3f", {x, y, z});
}
void glBindTexture(GLenum target, GLuint texture) {
    Record("glBindTexture", {double(target), double(texture)});
}
void glGenTextures(GLsizei n, GLuint* textures) {
    // Names are consecutive across calls: after a reset, n = 3 yields 1, 2, 3 and the next call
    // starts at 4. The record below keeps just the count.
    for (GLsizei i = 0; i < n; ++i) {
        textures[i] = nextTextureName++;
    }
    Record("glGenTextures", {double(n)});
}
void glTexEnvi(GLenum target, GLenum pname, GLint param) {
    Record("glTexEnvi", {double(target), double(pname), double(param)});
}
void glTexEnvf(GLenum target, GLenum pname, GLfloat param) {
    Record("glTexEnvf", {double(target), double(pname), param});
}
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    Record("glTexParameteri", {double(target), double(pname), double(param)});
}
void glPushMatrix() {
    Record("glPushMatrix", {});
}
void glPopMatrix() {
    Record("glPopMatrix", {});
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    Record("glTranslatef", {x, y, z});
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    Record("glRotatef", {angle, x, y, z});
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    Record("glScalef", {x, y, z});
}
void glCullFace(GLenum mode) {
    Record("glCullFace", {double(mode)});
}
void glEnable(GLenum cap) {
    Record("glEnable", {double(cap)});
}
void glDisable(GLenum cap) {
    Record("glDisable", {double(cap)});
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    Record("glClearColor", {r, g, b, a});
}
void glClear(GLbitfield mask) {
    Record("glClear", {double(mask)});
}
void glClearDepth(GLclampd depth) {
    Record("glClearDepth", {depth});
}
void glDepthFunc(GLenum func) {
    Record("glDepthFunc", {double(func)});
}
void glShadeModel(GLenum mode) {
    Record("glShadeModel", {double(mode)});
}
void glHint(GLenum target, GLenum mode) {
    Record("glHint", {double(target), double(mode)});
}
void glMatrixMode(GLenum mode) {
    Record("glMatrixMode", {double(mode)});
}
void glLoadIdentity() {
    Record("glLoadIdentity", {});
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    Record("glViewport", {double(x), double(y), double(w), double(h)});
}
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    Record("gluPerspective", {fovy, aspect, zNear, zFar});
}
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                        GLenum format, GLenum type, const void* data) {
    GlCall call{"gluBuild2DMipmaps",
                {double(target), double(internalFormat), double(width), double(height),
                 double(format), double(type)},
                {}};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Counts four bytes a pixel whatever format and type say, so a 64 x 32 image must have 8192
    // readable bytes.
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    if (!keepCalls) {
        // Not kept, but read from end to end as GLU would.
        volatile std::uint8_t sum = 0;
        // Touches one byte in every 4096, and the volatile sum stops the compiler from dropping
        // the reads. The loop can end up to 4095 bytes short, hence the separate read of the last
        // byte.
        for (std::size_t i = 0; i < size; i += 4096) {
            sum = sum + bytes[i];
        }
        if (size > 0) {
            sum = sum + bytes[size - 1];
        }
        return 0;
    }
    // Copied because the caller may reuse or free its buffer before the test looks at the pixels.
    call.data.assign(bytes, bytes + size);
    GlCalls().push_back(std::move(call));
    return 0;
}
