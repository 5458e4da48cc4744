#pragma once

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

}  // namespace morvex
