/*
 * Checks two decisions by table: which scene graph to use, given the environment and a renderer
 * probe that is called on demand, and which renderer to assume from facts about the display. The
 * second decision yields the kind of value the first one asks its probe for. Environment, probe
 * answer and display facts are all passed in as values, so the tests run without a GUI
 * application.
 */
#include "platform/OpenGLRendererProbe.h"
#include "platform/SceneGraphChoice.h"

#include <QTest>

using SceneGraphChoice::Environment;
using SceneGraphChoice::OpenGLRenderer;
using SceneGraphChoice::SceneGraph;
using Facts = OpenGLRendererProbe::DisplayFacts;

// QTest stores column values through the meta-type system, so the types used as columns are
// declared to it here, at global scope and ahead of their first use.
Q_DECLARE_METATYPE(Environment)
Q_DECLARE_METATYPE(OpenGLRenderer)
Q_DECLARE_METATYPE(SceneGraph)
Q_DECLARE_METATYPE(Facts)

class SceneGraphChoiceTest : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
    void rendererFromDisplay_data();
    void rendererFromDisplay();
};

void SceneGraphChoiceTest::choice_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<OpenGLRenderer>("probed");
    QTest::addColumn<SceneGraph>("expected");
    QTest::addColumn<bool>("probeAsked");

    // The arguments follow the order of Environment's fields: QT_QUICK_BACKEND, QMLSCENE_DEVICE,
    // QSG_RHI_BACKEND, LIBGL_ALWAYS_SOFTWARE, GALLIUM_DRIVER. All five have the same type, so a
    // swapped pair would compile; {} leaves a variable unset.
    const auto env = [](QByteArray quick, QByteArray legacy, QByteArray rhi, QByteArray mesa, QByteArray gallium) {
        return Environment{quick, legacy, rhi, mesa, gallium};
    };
    QTest::newRow("nothing set, software rasteriser")
        << Environment{} << OpenGLRenderer::software << SceneGraph::software << true;
    QTest::newRow("nothing set, a GPU") << Environment{} << OpenGLRenderer::hardware << SceneGraph::platformDefault
                                        << true;
    // An unknown renderer is treated like a GPU: software rendering needs positive evidence.
    QTest::newRow("nothing set, unknown display")
        << Environment{} << OpenGLRenderer::unknown << SceneGraph::platformDefault << true;
    // The user's choice stands, even where OpenGL is a software rasteriser; nothing is probed.
    QTest::newRow("QT_QUICK_BACKEND=rhi")
        << env("rhi", {}, {}, {}, {}) << OpenGLRenderer::software << SceneGraph::platformDefault << false;
    // The result is platformDefault even though the user asked for software, because Qt Quick
    // reads this variable itself and nothing has to be forced.
    QTest::newRow("QT_QUICK_BACKEND=software")
        << env("software", {}, {}, {}, {}) << OpenGLRenderer::hardware << SceneGraph::platformDefault << false;
    QTest::newRow("QMLSCENE_DEVICE") << env({}, "rhi", {}, {}, {}) << OpenGLRenderer::software
                                     << SceneGraph::platformDefault << false;
    QTest::newRow("QSG_RHI_BACKEND=opengl")
        << env({}, {}, "opengl", {}, {}) << OpenGLRenderer::software << SceneGraph::platformDefault << false;
    // Fixes the order of the checks: the user's choice first, then Mesa's variables, then the
    // probe. With Mesa's flags looked at first, this row would give software.
    QTest::newRow("user's choice beats Mesa's software flag")
        << env({}, {}, "opengl", "1", "llvmpipe") << OpenGLRenderer::software << SceneGraph::platformDefault << false;
    // Two spaces count as unset, so the probe is asked and its answer, software, decides.
    QTest::newRow("blank QT_QUICK_BACKEND is no choice")
        << env("  ", {}, {}, {}, {}) << OpenGLRenderer::software << SceneGraph::software << true;
    // Mesa told to rasterise in software: known without a probe.
    QTest::newRow("LIBGL_ALWAYS_SOFTWARE=1")
        << env({}, {}, {}, "1", {}) << OpenGLRenderer::hardware << SceneGraph::software << false;
    QTest::newRow("LIBGL_ALWAYS_SOFTWARE=true")
        << env({}, {}, {}, "true", {}) << OpenGLRenderer::hardware << SceneGraph::software << false;
    // An off value does not mean a GPU; it only leaves the question open. The probe is asked, and
    // its hardware answer gives platformDefault.
    QTest::newRow("LIBGL_ALWAYS_SOFTWARE=0 is off")
        << env({}, {}, {}, "0", {}) << OpenGLRenderer::hardware << SceneGraph::platformDefault << true;
    QTest::newRow("LIBGL_ALWAYS_SOFTWARE=false is off")
        << env({}, {}, {}, "false", {}) << OpenGLRenderer::hardware << SceneGraph::platformDefault << true;
    QTest::newRow("GALLIUM_DRIVER=llvmpipe")
        << env({}, {}, {}, {}, "llvmpipe") << OpenGLRenderer::hardware << SceneGraph::software << false;
    QTest::newRow("GALLIUM_DRIVER=softpipe")
        << env({}, {}, {}, {}, "softpipe") << OpenGLRenderer::hardware << SceneGraph::software << false;
    // A driver that is not a software rasteriser settles nothing either, so the probe still runs.
    QTest::newRow("GALLIUM_DRIVER=radeonsi")
        << env({}, {}, {}, {}, "radeonsi") << OpenGLRenderer::hardware << SceneGraph::platformDefault << true;
}

void SceneGraphChoiceTest::choice()
{
    QFETCH(Environment, environment);
    QFETCH(OpenGLRenderer, probed);
    QFETCH(SceneGraph, expected);
    QFETCH(bool, probeAsked);
    // Counts the calls of the probe, so that a row fails when the probe runs needlessly, and also
    // when it runs twice.
    int asked = 0;
    QCOMPARE(SceneGraphChoice::choose(environment,
                                      [&] {
                                          ++asked;
                                          return probed;
                                      }),
             expected);
    QCOMPARE(asked, probeAsked ? 1 : 0);
}

void SceneGraphChoiceTest::rendererFromDisplay_data()
{
    // The fields of Facts are, in order, the platform name, DRI, vendor GLX and a render node that
    // can be opened.
    QTest::addColumn<Facts>("facts");
    QTest::addColumn<OpenGLRenderer>("expected");
    QTest::newRow("Xvfb: no DRI, no render node") << Facts{"xcb", false, false, false} << OpenGLRenderer::software;
    QTest::newRow("X server without DRI on a machine with a GPU")
        << Facts{"xcb", false, false, true} << OpenGLRenderer::software;
    // Under X, DRI and the render node count only together; the rows before and after this one
    // each lack one of them and give software. Vendor GLX is enough by itself.
    QTest::newRow("X server with DRI3 and a render node")
        << Facts{"xcb", true, false, true} << OpenGLRenderer::hardware;
    QTest::newRow("DRI but no render node we may open") << Facts{"xcb", true, false, false} << OpenGLRenderer::software;
    QTest::newRow("vendor GLX without DRI") << Facts{"xcb", false, true, false} << OpenGLRenderer::hardware;
    // DRI and GLX are facts about an X server. Both are false in the Wayland rows, where the
    // render node alone decides.
    QTest::newRow("Wayland with a render node") << Facts{"wayland", false, false, true} << OpenGLRenderer::hardware;
    QTest::newRow("Wayland without one") << Facts{"wayland", false, false, false} << OpenGLRenderer::software;
    // A platform that is neither X nor Wayland gives unknown, which the choice above turns into
    // platformDefault.
    QTest::newRow("offscreen") << Facts{"offscreen", false, false, false} << OpenGLRenderer::unknown;
}

void SceneGraphChoiceTest::rendererFromDisplay()
{
    QFETCH(Facts, facts);
    QFETCH(OpenGLRenderer, expected);
    QCOMPARE(OpenGLRendererProbe::rendererFrom(facts), expected);
}

QTEST_GUILESS_MAIN(SceneGraphChoiceTest)
#include "tst_scene_graph_choice.moc"
