#pragma once

namespace morvex {

// How the browser engine's view is drawn. The engine's view is a Qt Quick
// scene inside the window. Drawn through OpenGL, it makes the toolkit destroy
// and make again the top-level window it is put into (the window appears
// before the engine, which starts after the first paint): the user sees it
// flicker, and keys and clicks meant for the first window are lost. Giving the
// window an OpenGL surface from the start instead doubles the time to the
// first paint, since OpenGL must be ready before anything shows.
//
// Reference pages are mostly still text, so the scene is drawn by Qt Quick's
// software renderer: the window is made once and paints at once, and no
// OpenGL context is made at all (the engine composes its pages without the
// GPU). A user who sets QT_QUICK_BACKEND or QSG_RHI_BACKEND keeps that choice.
//
// Before the first engine view is made: the module's start does it.
void ChooseEngineRendering();

// The engine takes the application's shared OpenGL context for granted: its
// library makes one as the application starts when it is linked into the
// program, which loads the OpenGL driver before the first paint. Loaded
// later, from the module, it finds none; this makes it then, before the
// first engine object. Nothing when there is one already.
void ProvideSharedContext();

}  // namespace morvex
