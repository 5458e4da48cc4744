#include "EngineGraphics.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWidget>
#include <QOpenGLWidget>

// Exported by Qt GUI for the engine's own start-up, which sets the context in
// the same way; there is no public setter.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace morvex {
namespace {

QOpenGLContext* reserved = nullptr;

void DeleteReservedContext() {
    delete reserved;
    reserved = nullptr;
}

}  // namespace

void ReserveSharedGraphicsContext() {
    if (reserved || QOpenGLContext::globalShareContext()) return;
    reserved = new QOpenGLContext;
    qt_gl_set_global_share_context(reserved);
    // The context must be shared by every context the engine makes.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void CreateSharedGraphicsContext() {
    if (!reserved || reserved->isValid()) return;
    reserved->setScreen(QGuiApplication::primaryScreen());
    reserved->setFormat(QSurfaceFormat::defaultFormat());
    reserved->create();
    qAddPostRoutine(DeleteReservedContext);
}

void PrepareWindowForEngine(QWidget& window) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
    // A widget that draws through OpenGL, present when the native window is
    // made, decides how the window is made; it never shows.
    auto* stand = new QOpenGLWidget(&window);
    stand->setObjectName(QStringLiteral("EngineSurface"));
    stand->setGeometry(0, 0, 1, 1);
    stand->hide();
}

}  // namespace morvex
