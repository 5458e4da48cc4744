#pragma once

class QWidget;

namespace morvex {

// The browser engine draws through an OpenGL context that all its contexts
// share. Creating that context at the application's start costs more than the
// whole window takes to appear, so the program reserves it before the
// application object exists (which keeps both the toolkit and the engine from
// creating it then) and creates it just before the engine starts, after the
// window's first paint.

// Before the application object is constructed.
void ReserveSharedGraphicsContext();

// Before the first browser view is made; does nothing once created, or when
// nothing was reserved and the toolkit made the context itself.
void CreateSharedGraphicsContext();

// The engine's view draws through OpenGL, and a top-level window that is not
// an OpenGL surface when the view is put into it is destroyed and made again
// by the toolkit: the user sees it flicker, and keys and clicks meant for the
// first window are lost. Called before the window is first shown, this makes
// its native window an OpenGL surface from the start. It still paints by the
// ordinary raster path until the engine arrives, so the first paint costs no
// more than picking a visual. Does nothing on platforms without windows of
// their own (offscreen, minimal).
void PrepareWindowForEngine(QWidget& window);

}  // namespace morvex
