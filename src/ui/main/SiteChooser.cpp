#include "SiteChooser.h"

#include <QKeyEvent>

namespace morvex {

SiteChooser::SiteChooser(QWidget* parent, int intervalMs)
    : QComboBox(parent), interval_(intervalMs) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
}

void SiteChooser::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!typed) {
        QComboBox::keyPressEvent(event);
        return;
    }
    if (!lastKey_.isValid() || lastKey_.elapsed() >= interval_) prefix_.clear();
    lastKey_.start();
    prefix_ += text;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(prefix_, Qt::CaseInsensitive)) {
            if (i != currentIndex()) {
                setCurrentIndex(i);
                emit activated(i);
            }
            break;
        }
    }
    event->accept();
}

}  // namespace morvex
