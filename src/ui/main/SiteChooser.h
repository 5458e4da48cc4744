#pragma once

#include <QComboBox>
#include <QElapsedTimer>

namespace morvex {

// The site chooser: a drop-down list of captions that the user can only pick
// from. Typed characters search it: each extends a prefix, and the first
// caption that begins with the prefix, letter case ignored, is selected; a
// character typed `interval` ms or more after the one before starts a new
// prefix. Every selection the user makes is reported through activated().
class SiteChooser : public QComboBox {
    Q_OBJECT
public:
    SiteChooser(QWidget* parent, int intervalMs = 500);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int interval_;
    QString prefix_;
    QElapsedTimer lastKey_;
};

}  // namespace morvex
