/*
 * Gathers facts about the running display and judges from them whether OpenGL would reach a GPU.
 * currentFacts() fills a DisplayFacts, asking the X server only when the platform is xcb, and
 * rendererFrom() decides from that struct alone, so it can be given made-up facts.
 */
#include "platform/OpenGLRendererProbe.h"

#include <QDir>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using SceneGraphChoice::OpenGLRenderer;

namespace OpenGLRendererProbe {

OpenGLRenderer rendererFrom(const DisplayFacts &facts)
{
    if (facts.platform == u"xcb") {
        // Decides before DRI and the render node are looked at: a vendor's GLX needs neither to
        // count as hardware.
        if (facts.vendorGlx) return OpenGLRenderer::hardware;
        // Without direct rendering Mesa's GLX can only rasterise in software (Xvfb, Xvnc, a remote display).
        if (!facts.directRendering || !facts.renderNode) return OpenGLRenderer::software;
        return OpenGLRenderer::hardware;
    }
    if (facts.platform == u"wayland" || facts.platform == u"wayland-egl" || facts.platform == u"eglfs")
        return facts.renderNode ? OpenGLRenderer::hardware : OpenGLRenderer::software;
    return OpenGLRenderer::unknown;
}

namespace {

bool hasRenderNode()
{
    const QDir dri(QStringLiteral("/dev/dri"));
    // Device nodes are neither regular files nor folders, so QDir lists them only with the System
    // filter.
    for (const QString &name : dri.entryList({QStringLiteral("renderD*")}, QDir::System))
        if (::access(QFile::encodeName(dri.filePath(name)).constData(), R_OK | W_OK) == 0) return true;
    return false;
}

void readX11Extensions(DisplayFacts &facts)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    // Both X11 flags then stay false, which rendererFrom() turns into software.
    if (!c) return;
    constexpr std::array<const char *, 3> names{"DRI3", "DRI2", "NV-GLX"};
    // The three queries go out before the first reply is awaited, so they share one round trip.
    std::array<xcb_query_extension_cookie_t, 3> cookies{};
    for (size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_query_extension(c, uint16_t(std::strlen(names[i])), names[i]);
    std::array<bool, 3> present{};
    for (size_t i = 0; i < names.size(); ++i) {
        xcb_query_extension_reply_t *reply = xcb_query_extension_reply(c, cookies[i], nullptr);
        present[i] = reply && reply->present;
        // The reply belongs to the caller; on an error it is null, which free() accepts.
        std::free(reply);
    }
    facts.directRendering = present[0] || present[1];
    facts.vendorGlx = present[2];
}

} // namespace

DisplayFacts currentFacts()
{
    DisplayFacts facts;
    if (!qGuiApp) return facts;
    facts.platform = QGuiApplication::platformName();
    facts.renderNode = hasRenderNode();
    if (facts.platform == u"xcb") readX11Extensions(facts);
    return facts;
}

} // namespace OpenGLRendererProbe
