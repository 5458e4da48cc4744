#pragma once

#include <QPalette>
#include <QString>

namespace morvex {

enum class ColorScheme { Light, Dark };

// The scheme the desktop prefers: the XDG desktop portal's
// org.freedesktop.appearance color-scheme when a portal answers (within a
// short wait), else GTK_THEME ("…:dark"), else the Qt style's name or the
// platform's palette.
ColorScheme DesktopColorScheme();

// MORVEX_COLOR_SCHEME=light|dark, else the desktop's preference.
ColorScheme ChooseColorScheme();

// Dark: the Fusion style with DarkPalette() for the window, and pages told
// that the reader prefers dark (prefers-color-scheme). Light changes nothing.
// Before the browser engine starts, which reads its options once.
void ApplyColorScheme(ColorScheme scheme);

QPalette DarkPalette();

}  // namespace morvex
