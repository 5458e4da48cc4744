#pragma once

#include <exception>
#include <string>
#include <vector>

#include "Outline.h"
#include "SiteProvider.h"

namespace morvex {

// What the viewer controller needs from its window. Strings are the bytes read
// from site list files; decoding them for display is the window's business.
class ViewerView {
public:
    virtual ~ViewerView() = default;

    // Make the window visible and in front, and paint it before returning.
    virtual void showAndPaint() = 0;

    // The site chooser: a non-editable, unsorted list of captions. Filling
    // replaces every item at once and leaves none selected.
    virtual void fillSiteChooser(const std::vector<std::string>& captions) = 0;
    virtual int siteChooserIndex() const = 0;  // -1 when nothing is selected
    // Out of range selects nothing. Never runs SiteListSelect.
    virtual void selectSiteChooserIndex(int index) = 0;

    // The outline tree, which shows the controller's Outline.
    virtual void freezeOutline() = 0;
    virtual void unfreezeOutline() = 0;
    // While detached, selection changes run nothing and are not replayed.
    virtual void detachOutlineNotification() = 0;
    virtual void reattachOutlineNotification() = 0;
    // Select and reveal the node; if it was not selected before and the
    // notification is attached, the controller's TreeViewChange runs with it.
    virtual void selectOutlineNode(NodeId node) = 0;

    // Status panel 0.
    virtual void setSiteCaption(const std::string& caption) = 0;

    // Start showing the page at `address` and return at once; throws on failure.
    virtual void Navigate(const std::string& address) = 0;

    // Files of the catalog that could not be listed; the rest are listed. The
    // window tells the user once, without stopping what follows.
    virtual void reportCatalogProblems(const std::vector<CatalogProblem>& problems) = 0;

    // A site that was read and is shown, less what `notice` says was left out
    // (links of a book that lead outside its folder). It is no failure: the
    // window says so in passing, and whatever was asked goes on. Told once
    // per site and run.
    virtual void reportSiteNotice(const std::exception& notice) = 0;

    // Slow work under way, for the window to show that it is busy: the
    // catalog being read, a site being read.
    virtual void catalogReading(bool) {}
    virtual void siteReading(bool) {}
};

}  // namespace morvex
