#include "Outline.h"

#include <utility>

namespace morvex {

Outline::Outline(Outline&& other) noexcept { swapNodes(other); }

void Outline::swapNodes(Outline& other) noexcept {
    std::swap(texts_, other.texts_);
    std::swap(tree_, other.tree_);
}

void Outline::TakeFrom(Outline& other) {
    if (observer_) observer_->outlineAboutToReset();
    swapNodes(other);
    Outline gone;  // the old nodes go here, and with it
    other.swapNodes(gone);
    if (observer_) observer_->outlineReset();
}

}  // namespace morvex
