#pragma once

#include <thread>

namespace morvex {

// Work that the window's first paint waits for but that needs no window,
// done on a thread of its own while the window is being built: the font
// database with the fallback fonts of Japanese text (the window's texts are
// Japanese, and finding and opening a font that has them is the slowest part
// of the first text drawn), and the toolkit's image format plugins (the
// style draws the site chooser's group box from a picture file, and reading
// any picture file loads every one of them). What it loads stays loaded for the window's thread,
// which then finds it ready or waits for it instead of doing it again.
// Made once the application object exists; joined when it goes.
class StartupWarmUp {
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

private:
    std::thread thread_;
};

}  // namespace morvex
