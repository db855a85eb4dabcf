// A GL 1.1 and GLU layer that does nothing but consume its arguments, so that a benchmark of
// drawing measures the system's own CPU cost and not a driver's. Each call adds its arguments
// and stores the sum into a volatile sink: the caller must compute every argument, and the
// calls do not depend on one another.

#include <cstdint>

#include "model/gl_api.h"

namespace {

volatile double glSink = 0.0;
GLuint nextTextureName = 1;

double Address(const void* p) {
    return double(reinterpret_cast<std::uintptr_t>(p));
}

} // namespace

void glBegin(GLenum mode) {
    glSink = double(mode);
}
void glEnd() {
    glSink = 0.0;
}
void glTexCoord2f(GLfloat s, GLfloat t) {
    glSink = double(s) + t;
}
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    glSink = double(r) + g + b + a;
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    glSink = double(x) + y + z;
}
void glBindTexture(GLenum target, GLuint texture) {
    glSink = double(target) + texture;
}
void glGenTextures(GLsizei n, GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) {
        textures[i] = nextTextureName++;
    }
    glSink = double(n);
}
void glTexEnvi(GLenum target, GLenum pname, GLint param) {
    glSink = double(target) + pname + param;
}
void glTexEnvf(GLenum target, GLenum pname, GLfloat param) {
    glSink = double(target) + pname + param;
}
void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    glSink = double(target) + pname + param;
}
void glPushMatrix() {
    glSink = 1.0;
}
void glPopMatrix() {
    glSink = -1.0;
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    glSink = double(x) + y + z;
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    glSink = double(angle) + x + y + z;
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    glSink = double(x) + y + z;
}
void glCullFace(GLenum mode) {
    glSink = double(mode);
}
void glEnable(GLenum cap) {
    glSink = double(cap);
}
void glDisable(GLenum cap) {
    glSink = double(cap);
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    glSink = double(r) + g + b + a;
}
void glClear(GLbitfield mask) {
    glSink = double(mask);
}
void glClearDepth(GLclampd depth) {
    glSink = depth;
}
void glDepthFunc(GLenum func) {
    glSink = double(func);
}
void glShadeModel(GLenum mode) {
    glSink = double(mode);
}
void glHint(GLenum target, GLenum mode) {
    glSink = double(target) + mode;
}
void glMatrixMode(GLenum mode) {
    glSink = double(mode);
}
void glLoadIdentity() {
    glSink = 0.0;
}
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    glSink = double(x) + y + w + h;
}
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    glSink = fovy + aspect + zNear + zFar;
}
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                        GLenum format, GLenum type, const void* data) {
    glSink = double(target) + internalFormat + width + height + format + type + Address(data);
    return 0;
}
