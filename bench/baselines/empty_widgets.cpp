// Baseline: an empty Qt Widgets window of the viewer's designed size.
#include <QApplication>
#include <QWidget>

#include "Milestone.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    window.resize(693, 343);
    new ReadyOnFirstPaint(&window);
    window.show();
    return app.exec();
}
