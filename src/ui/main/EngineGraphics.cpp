#include "EngineGraphics.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace morvex {

void ChooseEngineRendering() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace morvex
