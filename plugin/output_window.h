#pragma once
// The plug-in's own output window, its whole life: its class, creation and destruction, its GL
// context, its size and its window procedure.
// All of it lives on the thread that ran the start-up; the configuration dialog reaches the
// window only through sent messages.

#include <windows.h>

#include <atomic>

#include "plugin/plugin_records.h"
#include "scene/gl_state.h"

// Set by the start-up; null whenever no output window exists: the window's destruction,
// however it comes, forgets it together with its device context and GL context. Atomic, since
// the configuration dialog may read it on another thread while the window's thread clears it.
extern std::atomic<HWND> outputWindow;
extern HDC outputDC; // the window's own device context (class style CS_OWNDC)
extern HGLRC outputGLContext;
// True once the GL context exists, the characters are loaded and placed, and for as long as
// the window exists; frames, paint and focus messages draw only then.
extern bool sceneReady;

// Registers the window class and creates the output window at the settings' position and of
// that size, owned by the host's window, with its GL context current on this thread and the
// module attached for the window procedure; shows it. False with the start-up's message.
bool OpenOutputWindow(PluginModule* module, const WindowSize& size, char (&failure)[64]);
// Releases the GL and device contexts, destroys the window and unregisters the class: each
// only when it exists.
void CloseOutputWindow();

// Gets the window's device context, gives it the double-buffered RGBA pixel format (24 colour
// bits, 16 depth bits), creates a GL context on it and makes it current on this thread.
void CreateGLContext(HWND window, HDC& dc, HGLRC& context);
// Makes no context current, deletes the context and releases the device context.
void ReleaseGLContext(HWND window, HDC dc, HGLRC context);
// Viewport, projection and window size for the current size setting, at xPos, yPos.
void ApplyWindowSize();

LRESULT CALLBACK OutputWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
