#pragma once

#include <QObject>
#include <map>
#include <string>

namespace morvex {

class BrowserPane;

// The page's zoom level, kept per site: Ctrl+plus and Ctrl+minus step
// through the usual levels between 25% and 500%, Ctrl+0 goes back to 100%,
// and each site shows at the level it last had.
class ZoomControl : public QObject {
    Q_OBJECT
public:
    ZoomControl(BrowserPane* pane, QObject* parent);

    // The level `steps` levels above (below, when negative) `percent`, within
    // the limits; a level between two steps goes to the next one.
    static int SteppedLevel(int percent, int steps);

    int percent() const { return percent_; }
    void step(int steps);
    void zoomIn() { step(1); }
    void zoomOut() { step(-1); }
    void reset();

    // The pane zoomed from now on (the current tab's), at the level it has,
    // showing a page of `site`.
    void setPane(BrowserPane* pane, const std::string& site);

    // The site shown from now on (its file name): the pane takes its level.
    void showSite(const std::string& site);
    const std::string& site() const { return site_; }

    // The levels of every site that has one other than 100%.
    const std::map<std::string, int>& levels() const { return levels_; }
    void setLevels(std::map<std::string, int> levels);

signals:
    // The user changed the level.
    void changed(int percent);

private:
    void apply(int percent);

    BrowserPane* pane_;
    std::map<std::string, int> levels_;
    std::string site_;
    int percent_ = 100;
};

}  // namespace morvex
