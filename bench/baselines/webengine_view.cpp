// Baseline: a window holding one QWebEngineView, made before the window is
// shown; with a path as argument 1 it loads that page.
#include <QApplication>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "Milestone.h"

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView(&window);
    layout->addWidget(view);
    QObject::connect(
        view, &QWebEngineView::loadFinished, view, [] { Milestone("loaded"); },
        Qt::SingleShotConnection);
    if (argc > 1) view->load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    window.resize(693, 343);
    new ReadyOnFirstPaint(&window);
    window.show();
    return app.exec();
}
