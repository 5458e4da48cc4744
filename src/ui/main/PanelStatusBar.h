#pragma once

#include <QWidget>

class QLabel;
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int firstPanelWidth_;
    QLabel* panels_[2];
    QSizeGrip* grip_;
};

}  // namespace morvex
