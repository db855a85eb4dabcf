#pragma once
// OpenGL 1.1 and GLU, as the system uses them. The Windows build's GL headers declare their
// functions with three linkage macros of the system's headers and otherwise include all of
// them; the macros are given here for the declarations only, so that GL comes without the
// rest of the Windows API.

#if defined(_WIN32) && !defined(APIENTRY) && !defined(WINGDIAPI)
#define TOBBLE_GL_LINKAGE_GIVEN
#define WINGDIAPI __declspec(dllimport)
#define APIENTRY __stdcall
#define CALLBACK __stdcall
#endif
#include <GL/gl.h>
#include <GL/glu.h>
#ifdef TOBBLE_GL_LINKAGE_GIVEN
#undef TOBBLE_GL_LINKAGE_GIVEN
#undef WINGDIAPI
#undef APIENTRY
#undef CALLBACK
#endif
