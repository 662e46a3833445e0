#pragma once

#include <QByteArray>

#include <functional>

// What draws Qt Quick's windows. OpenGL through a software rasteriser (Mesa's llvmpipe, softpipe, swrast)
// maps LLVM and the rasteriser into the process and costs several times the memory and start-up time of
// Qt's own software scene graph, which draws this app's flat scenes just as well. The user's own choice,
// made through Qt's or Mesa's environment, always stands.
namespace SceneGraphChoice {

// The environment that names a scene graph or a renderer, as the user set it.
struct Environment {
    QByteArray quickBackend;       // QT_QUICK_BACKEND
    QByteArray legacyQuickBackend; // QMLSCENE_DEVICE, its older name
    QByteArray rhiBackend;         // QSG_RHI_BACKEND
    QByteArray mesaSoftware;       // LIBGL_ALWAYS_SOFTWARE
    QByteArray galliumDriver;      // GALLIUM_DRIVER

    static Environment fromProcess();
};

// What the OpenGL renderer would be, as far as the display and the devices tell without loading it.
enum class OpenGLRenderer { hardware, software, unknown };

enum class SceneGraph {
    platformDefault, // Qt's own choice: the user named a scene graph or OpenGL may be hardware
    software,        // Qt Quick's software renderer
};

// `probe` is asked only when the environment leaves the choice open.
SceneGraph choose(const Environment &environment, const std::function<OpenGLRenderer()> &probe);

} // namespace SceneGraphChoice
