/*
 * Holds the zoom percentage of one browser pane and remembers, by site, the levels that differ
 * from 100. Stepping and resetting go through apply(), which stores the level, zooms the pane and
 * emits changed(). showSite() and setPane() only follow what is being shown, so they emit nothing.
 */
#include "ZoomControl.h"

#include <algorithm>
#include <iterator>

#include "BrowserPane.h"
#include "SessionState.h"

namespace morvex {

namespace {

// The levels browsers step through.
constexpr int kLevels[] = {25,  33,  50,  67,  75,  80,  90,  100, 110,
                           125, 150, 175, 200, 250, 300, 400, 500};
// SteppedLevel() clamps to the two constants but searches the table, so both must end at the same
// values.
static_assert(kLevels[0] == kMinZoomPercent && std::end(kLevels)[-1] == kMaxZoomPercent);

}  // namespace

ZoomControl::ZoomControl(BrowserPane* pane, QObject* parent) : QObject(parent), pane_(pane) {}

// Going up takes the first level strictly above, going down the last one strictly below: 100 gives
// 110 or 90, and 105 gives 110 or 100. At either end the limit is returned again.
int ZoomControl::SteppedLevel(int percent, int steps) {
    percent = std::clamp(percent, kMinZoomPercent, kMaxZoomPercent);
    const int* const begin = std::begin(kLevels);
    const int* const end = std::end(kLevels);
    for (; steps > 0; --steps) {
        const int* above = std::upper_bound(begin, end, percent);
        percent = above == end ? kMaxZoomPercent : *above;
    }
    for (; steps < 0; ++steps) {
        const int* atOrAbove = std::lower_bound(begin, end, percent);
        percent = atOrAbove == begin ? kMinZoomPercent : atOrAbove[-1];
    }
    return percent;
}

void ZoomControl::step(int steps) {
    apply(SteppedLevel(percent_, steps));
}

void ZoomControl::reset() {
    apply(100);
}

void ZoomControl::showSite(const std::string& site) {
    if (site == site_) return;
    site_ = site;
    const auto level = levels_.find(site);
    percent_ = level == levels_.end() ? 100 : level->second;
    pane_->SetZoomFactor(percent_ / 100.0);
}

void ZoomControl::setPane(BrowserPane* pane, const std::string& site) {
    pane_ = pane;
    site_ = site;
    // Adding 0.5 before the cut to int rounds to the nearest percent, so a factor that reads back
    // as 66.99% gives 67, not 66.
    percent_ = std::clamp(int(pane->ZoomFactor() * 100 + 0.5), kMinZoomPercent, kMaxZoomPercent);
}

void ZoomControl::setLevels(std::map<std::string, int> levels) {
    levels_ = std::move(levels);
    // A site without an entry shows at 100, so entries of 100 are not needed; those outside the
    // limits are dropped, not clamped.
    std::erase_if(levels_, [](const auto& level) {
        return level.second == 100 || level.second < kMinZoomPercent ||
               level.second > kMaxZoomPercent;
    });
}

void ZoomControl::apply(int percent) {
    percent_ = percent;
    // With no site known the pane is still zoomed, but nothing is remembered.
    if (!site_.empty()) {
        if (percent == 100)
            levels_.erase(site_);
        else
            levels_[site_] = percent;
    }
    pane_->SetZoomFactor(percent / 100.0);
    emit changed(percent);
}

}  // namespace morvex
