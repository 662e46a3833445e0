#include "platform/SceneGraphChoice.h"

#include <QtGlobal>

namespace SceneGraphChoice {

Environment Environment::fromProcess()
{
    return {qgetenv("QT_QUICK_BACKEND"), qgetenv("QMLSCENE_DEVICE"), qgetenv("QSG_RHI_BACKEND"),
            qgetenv("LIBGL_ALWAYS_SOFTWARE"), qgetenv("GALLIUM_DRIVER")};
}

namespace {

// Mesa reads LIBGL_ALWAYS_SOFTWARE as a boolean: "0", "false", "no" and "n" leave it off.
bool mesaTrue(const QByteArray &value)
{
    const QByteArray v = value.trimmed().toLower();
    return !v.isEmpty() && v != "0" && v != "false" && v != "no" && v != "n";
}

bool softwareGalliumDriver(const QByteArray &value)
{
    const QByteArray v = value.trimmed().toLower();
    return v == "llvmpipe" || v == "softpipe" || v == "swrast";
}

} // namespace

SceneGraph choose(const Environment &environment, const std::function<OpenGLRenderer()> &probe)
{
    // A scene graph or a graphics interface the user named is theirs to keep.
    if (!environment.quickBackend.trimmed().isEmpty() || !environment.legacyQuickBackend.trimmed().isEmpty() ||
        !environment.rhiBackend.trimmed().isEmpty())
        return SceneGraph::platformDefault;
    if (mesaTrue(environment.mesaSoftware) || softwareGalliumDriver(environment.galliumDriver))
        return SceneGraph::software;
    return probe && probe() == OpenGLRenderer::software ? SceneGraph::software : SceneGraph::platformDefault;
}

} // namespace SceneGraphChoice
