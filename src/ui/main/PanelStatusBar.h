#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QSizeGrip;

namespace morvex {

// A status bar of two sunken panels: panel 0 of a fixed width at the left,
// panel 1 taking the rest, and a size grip at the right end.
class PanelStatusBar : public QWidget {
    Q_OBJECT
public:
    PanelStatusBar(QWidget* parent, int firstPanelWidth);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    QLabel* panel(int index) const;

    // A progress bar at the right end of panel 1 while slow work runs: with a
    // range it shows how far the work is, without one only that it runs.
    void setBusy(bool busy);
    void setProgress(int done, int total);
    QProgressBar* progressBar() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int firstPanelWidth_;
    QLabel* panels_[2];
    QSizeGrip* grip_;
    QProgressBar* progress_;
};

}  // namespace morvex
