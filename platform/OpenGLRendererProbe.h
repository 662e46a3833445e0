#pragma once

#include "platform/SceneGraphChoice.h"

#include <QString>

// Tells whether OpenGL on this display could run on a GPU, from the display server's extensions and the
// kernel's render devices, without loading any OpenGL library (creating a context to ask for its renderer
// would leave Mesa and LLVM mapped in the process for good).
namespace OpenGLRendererProbe {

struct DisplayFacts {
    QString platform;             // the Qt platform plugin: "xcb", "wayland", ...
    bool directRendering = false; // X11: the server offers DRI3 or DRI2
    bool vendorGlx = false;       // X11: the server runs a vendor's own GLX (NV-GLX)
    bool renderNode = false;      // a /dev/dri/renderD* device this user may open
};

SceneGraphChoice::OpenGLRenderer rendererFrom(const DisplayFacts &facts);

// The facts of the running application's display; call after the QGuiApplication exists.
DisplayFacts currentFacts();

} // namespace OpenGLRendererProbe
