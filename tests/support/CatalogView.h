#pragma once

#include <exception>
#include <string>
#include <vector>

#include "ViewerView.h"

namespace morvex::test {

// Just enough of a window for the controller's catalog and site switch: it
// remembers the chooser's captions and index and the status caption.
class CatalogView : public ViewerView {
public:
    void showAndPaint() override {}
    void fillSiteChooser(const std::vector<std::string>& captions) override {
        sites = captions;
        index = -1;
    }
    void reportCatalogProblems(const std::vector<CatalogProblem>& found) override {
        problems.insert(problems.end(), found.begin(), found.end());
    }
    void reportSiteNotice(const std::exception& notice) override { notices.push_back(notice.what()); }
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
    std::vector<CatalogProblem> problems;
    std::vector<std::string> notices;
};

}  // namespace morvex::test
