#pragma once

#include <string>
#include <vector>

#include "ViewerView.h"

namespace morvex::test {

// Just enough of a window for the controller's catalog and site switch: it
// remembers the chooser's captions and index and the status caption.
class CatalogView : public ViewerView {
public:
    void showAndPaint() override {}
    void clearSiteChooser() override { sites.clear(); }
    void appendSiteChooser(const std::string& caption) override { sites.push_back(caption); }
    int siteChooserIndex() const override { return index; }
    void selectSiteChooserIndex(int i) override { index = i >= 0 && i < int(sites.size()) ? i : -1; }
    void freezeOutline() override {}
    void unfreezeOutline() override {}
    void detachOutlineNotification() override {}
    void reattachOutlineNotification() override {}
    void selectOutlineNode(NodeId) override {}
    void setSiteCaption(const std::string& text) override { caption = text; }
    void Navigate(const std::string&) override {}

    std::vector<std::string> sites;
    int index = -1;
    std::string caption;
};

}  // namespace morvex::test
