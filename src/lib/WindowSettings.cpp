#include "WindowSettings.h"

namespace morvex {
namespace {
constexpr const char* kSection = "General";
constexpr const char* kWindowSize = "WindowSize";
constexpr const char* kStripPos = "StripPos";
}  // namespace

void RestoreWindowSettings(WindowGeometry& window, const std::string& settingsPath) {
    TMemIniFileEx settings(settingsPath);
    settings.CurrentSection = kSection;
    window.setOuterRect(settings.ReadRect(kWindowSize, window.outerRect()));
    // Read after the rectangle is applied: the pane's current width is the
    // default, whatever the new rectangle did to it.
    window.setLeftPaneWidth(settings.ReadInt(kStripPos, window.leftPaneWidth()));
}

void SaveWindowSettings(const WindowGeometry& window, const std::string& settingsPath) {
    TMemIniFileEx settings(settingsPath);
    settings.CurrentSection = kSection;
    settings.WriteRect(kWindowSize, window.outerRect());
    settings.WriteInt(kStripPos, window.leftPaneWidth());
    settings.Save();
}

}  // namespace morvex
