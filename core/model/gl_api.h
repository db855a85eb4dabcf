#pragma once
// OpenGL 1.1 and GLU, as the system uses them. The Windows headers need windows.h first.

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glu.h>
