#include "EngineGraphics.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <utility>

QT_BEGIN_NAMESPACE
// Exported by Qt GUI and used by Qt WebEngine itself for the same purpose,
// but declared in no public header.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace morvex {

namespace {

QOpenGLContext* sharedContext = nullptr;

// Before the toolkit's platform goes, as the engine's own context would.
void DeleteSharedContext() {
    if (QOpenGLContext::globalShareContext() == sharedContext) qt_gl_set_global_share_context(nullptr);
    delete std::exchange(sharedContext, nullptr);
}

}  // namespace

void ChooseEngineRendering() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void ProvideSharedContext() {
    if (QOpenGLContext::globalShareContext()) return;
    sharedContext = new QOpenGLContext;
    // Without OpenGL (the offscreen platform) it stays invalid, which the
    // engine takes as no OpenGL.
    sharedContext->create();
    qt_gl_set_global_share_context(sharedContext);
    qAddPostRoutine(DeleteSharedContext);
    // Qt::AA_ShareOpenGLContexts, which the engine's own start sets too, is
    // for OpenGL widgets, and the toolkit takes it only before the
    // application exists; nothing here needs it.
}

}  // namespace morvex
