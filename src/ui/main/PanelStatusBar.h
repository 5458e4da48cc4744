#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QSizeGrip;
class QTimer;

namespace morvex {

// A status bar of two sunken panels: panel 0 of a fixed width at the left,
// panel 1 taking the rest, and a size grip at the right end.
class PanelStatusBar : public QWidget {
    Q_OBJECT
public:
    PanelStatusBar(QWidget* parent, int firstPanelWidth);

    QString panelText(int panel) const;
    // While a notice holds panel 1, texts set for it wait, and the last of
    // them shows when the notice's time is over.
    void setPanelText(int panel, const QString& text);
    // A notice in panel 1, held for `holdMs` so that the texts of the page
    // that loads meanwhile do not wipe it at once; its tooltip keeps it whole.
    void showNotice(const QString& text, int holdMs);
    bool holdsNotice() const;
    QLabel* panel(int index) const;

    // A progress bar at the right end of panel 1 while slow work runs: with a
    // range it shows how far the work is, without one only that it runs.
    void setBusy(bool busy);
    void setProgress(int done, int total);
    QProgressBar* progressBar() const { return progress_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPanelText(int panel, const QString& text);

    int firstPanelWidth_;
    QLabel* panels_[2];
    QTimer* noticeHold_;
    QString waiting_;  // what panel 1 shows once the notice's time is over
    QSizeGrip* grip_;
    QProgressBar* progress_;
};

}  // namespace morvex
