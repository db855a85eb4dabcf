/*
 * Sets the fixed drawing state, the viewport and the projections of whichever GL context is
 * current, so one must be current before any of the GL functions here is called. Both projection
 * functions also reset the model-view matrix and leave it selected for the drawing that follows.
 */
#include "scene/gl_state.h"

#include "model/gl_api.h"

const WindowSize sizePixels[3] = {{160, 160}, {200, 200}, {240, 240}};

const WindowSize& SizeForSetting(std::int32_t size) {
    return (size >= 0 && size <= 2) ? sizePixels[size] : sizePixels[2];
}

void InitGLState() {
    glShadeModel(GL_SMOOTH);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    // A fragment at equal depth passes, so a surface drawn later at the same depth shows.
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    // Start-up keeps this projection until the first size change is applied.
    SetStartUpProjection(1.0);
}

void SetStartUpProjection(double aspect) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, aspect, 0.1, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void PrepareDrawing(std::int32_t width, std::int32_t height) {
    glViewport(0, 0, width, height);
    InitGLState();
    // Has to follow InitGLState, which leaves a square projection in force.
    SetStartUpProjection(double(width) / double(height));
}

void SetViewAndProjection(const WindowSize& size) {
    glViewport(0, 0, size.width, size.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The near plane is the float 0.1 widened to double.
    gluPerspective(45.0, double(size.width) / double(size.height), double(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
