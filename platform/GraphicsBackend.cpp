#include "platform/GraphicsBackend.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <array>

bool IsSoftwareRenderer(const QString& renderer) {
    static constexpr std::array Software = {"llvmpipe", "softpipe", "software rasterizer", "swrast",
                                            "swiftshader"};
    for (const char* name : Software)
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

namespace {

// The renderer of the context that the engine shares its textures through, which exists once
// the application object is built; empty when there is none.
QString SharedContextRenderer() {
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    if (!context || !context->isValid())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context->format());
    surface.create();
    if (!surface.isValid() || !context->makeCurrent(&surface))
        return {};
    const auto* renderer =
        reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    QString name = renderer ? QString::fromLatin1(renderer) : QString();
    context->doneCurrent();
    return name;
}

} // namespace

void ChooseGraphicsBackend() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    // No usable context (no GL driver for this display): the engine's view would crash on its
    // first frame through OpenGL.
    const QString renderer = SharedContextRenderer();
    if (renderer.isEmpty() || IsSoftwareRenderer(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}
