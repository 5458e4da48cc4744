#pragma once

// What the main window keeps in the settings file: its outer rectangle and the
// width of its left pane, in the section "General" under "WindowSize" and
// "StripPos". Each call loads the file afresh, so a save keeps whatever else
// the file holds at that moment, also what another program put there.

#include <cstdint>
#include <string>

#include "ExIniFiles.h"

namespace morvex {

// The part of the main window that the settings restore and save.
class WindowGeometry {
public:
    virtual ~WindowGeometry() = default;

    // The window's outer rectangle in screen pixels, frame included; for a
    // maximised window the maximised one, for a minimised window the one it
    // had before.
    virtual Rect outerRect() const = 0;
    // Puts the window at left, top with width right - left and height
    // bottom - top, as given: no check against the screen or a minimum size.
    // The edges are any 32-bit values, so the difference needs 64 bits.
    virtual void setOuterRect(const Rect& rect) = 0;

    // The width of the left pane that holds the site chooser and the outline.
    virtual std::int32_t leftPaneWidth() const = 0;
    virtual void setLeftPaneWidth(std::int32_t width) = 0;
};

// Gives the window the stored rectangle (each edge that is missing or not a
// number keeps the window's current one) and then the stored pane width (or
// the current one). Writes nothing. Throws EFOpenError, before changing the
// window, when the settings file exists but cannot be read.
void RestoreWindowSettings(WindowGeometry& window, const std::string& settingsPath);

// Stores the window's rectangle and pane width, keeping every other section
// and line of the file. Throws EFOpenError, before writing anything, when the
// settings file exists but cannot be read, and EFileWriteError with the reason
// when it cannot be saved; the old file then stays as it was.
void SaveWindowSettings(const WindowGeometry& window, const std::string& settingsPath);

}  // namespace morvex
