#include "browser/GraphicsBackend.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

void ChooseGraphicsBackend() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    // Qt made the context the engine shares while the application object was built; where it
    // could not, there is no OpenGL to draw with.
    if (const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        !shared || !shared->isValid())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
