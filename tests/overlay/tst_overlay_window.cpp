#include "CutShortDefaults.h"
#include "FullDisk.h"
#include "OverlayTestFixtures.h"
#include "QuickItems.h"
#include "TestEnvironment.h"
#include "X11Properties.h"

#include "overlay/AppShortcuts.h"
#include "overlay/HotKeyManager.h"
#include "overlay/MenuBarController.h"
#include "overlay/OverlayTheme.h"
#include "overlay/SettingsFileNotice.h"
#include "overlay/WelcomeWindowState.h"
#include "platform/BrowserLauncher.h"
#include "platform/UserDefaults.h"
#include "platform/X11WindowHints.h"
#include "records/InterviewRepository.h"

#include <QAccessible>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRasterWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

#include <QCoroTask>

// The overlay on a real X display with a window manager: stacking, layouts and the system-wide hot key.
class TestOverlayWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void panelStaysAboveAnotherWindow();
    void dialogsStayAboveThePanel();
    void alertIsTheKitsOwnDialog();
    void trayMenuHasTheOverlaysLook();
    void panelShownRightAfterHidingKeepsItsStates();
    void collapseAndExpandKeepTopEdge();
    void chatRoomGrowsThePanelUntilTheUsersHeightIsBack();
    void miniPillKeepsTopEdge_data();
    void miniPillKeepsTopEdge();
    void ctrlReturnInAnotherClientAsksForAnAnswer();
    void workspaceOpensAndComesBack();
    void lateWindowManagerAnswerLeavesTheLayoutAlone();
    void welcomeWindowWhileSignedOut();
    void damagedSettingsAreToldWhereTheUserLooks_data();
    void damagedSettingsAreToldWhereTheUserLooks();
    void welcomeWindowUnlocksALockedKeyring();
    void welcomeLinkThatOpenedNoPageSaysSo();
    void welcomeWindowSaysWhyTheCloudEndedTheSession_data();
    void welcomeWindowSaysWhyTheCloudEndedTheSession();
    void stealthLineSaysWhatIsHidden_data();
    void stealthLineSaysWhatIsHidden();
    void panelStopsDrawingOnceTheSignInWindowIsGone();
    void dragStripMovesThePanel();
    void cornerDragResizesAndTheSizeIsKept();
};

namespace {

void saveScreenshot(const QRect &area, const QString &name)
{
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QVERIFY(shot.save(screenshotPath(name)));
}

// Whom the window manager keeps the window above (ICCCM's WM_TRANSIENT_FOR), 0 for nobody.
quint32 transientFor(quint32 window)
{
    const QList<quint32> owner = X11Properties::values(window, "WM_TRANSIENT_FOR");
    return owner.isEmpty() ? 0 : owner.first();
}

// Top-level windows bottom to top, as the window manager stacks them.
QList<quint32> stackingOrder()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const QByteArray name("_NET_CLIENT_LIST_STACKING");
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, false, root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    QList<quint32> result;
    if (reply) {
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            result << windows[i];
    }
    std::free(reply);
    std::free(atom);
    return result;
}

// Where the X server has the window now, in root coordinates. While the window manager moves it, the
// toolkit hears of the new place only when the move ends.
QPoint serverPosition(QWindow &window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window.winId()), root, 0, 0), nullptr);
    const QPoint position = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    std::free(reply);
    return position;
}

// The window manager has carried out the toolkit's last placement of the window: the X server has the window
// where and as large as the toolkit put it.
bool placed(QWindow &window)
{
    return QTest::qWaitFor([&] {
        xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        xcb_get_geometry_reply_t *reply =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_drawable_t(window.winId())), nullptr);
        const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
        std::free(reply);
        return serverPosition(window) == window.position() && size == window.size();
    });
}

// The frame the window last reported, as its window manager answered (its own geometry() already holds the
// frame the toolkit asked for, before the answer).
class ReportedFrame {
public:
    explicit ReportedFrame(QWindow &window)
        : m_frame(window.geometry())
    {
        QObject::connect(&window, &QWindow::xChanged, &m_context, [this](int x) { m_frame.moveLeft(x); });
        QObject::connect(&window, &QWindow::yChanged, &m_context, [this](int y) { m_frame.moveTop(y); });
        QObject::connect(&window, &QWindow::widthChanged, &m_context, [this](int width) { m_frame.setWidth(width); });
        QObject::connect(&window, &QWindow::heightChanged, &m_context,
                         [this](int height) { m_frame.setHeight(height); });
    }
    QRect operator()() const { return m_frame; }

private:
    QObject m_context;
    QRect m_frame;
};

// The window painted once more: what a screen grab reads is on the display.
bool framePainted(QQuickWindow &window)
{
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return swapped.wait(5000);
}

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// The window raised through the window manager by another client, as a click on it or a desktop's "raise"
// does.
bool raisedByTheWindowManager(QWindow &window)
{
    return xdotool({"windowraise", QString::number(window.winId())}) == 0;
}

// Drags with the pointer as a hand would: press, wait until the panel saw the press (`pressed`), a first
// short move and a wait until the panel handed the drag to the window manager (`handedOver`; the toolkit
// would merge it with the next move otherwise), then the move to the end, repeated
// with a pixel of jitter until the window got there (`arrived`: the window manager follows once it holds
// the pointer), release.
bool dragPointer(QPoint from, QPoint to, const std::function<bool()> &pressed, const std::function<bool()> &handedOver,
                 const std::function<bool()> &arrived)
{
    const auto moveTo = [](QPoint at) {
        return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}) == 0;
    };
    if (!moveTo(from) || xdotool({"mousedown", "1"}) != 0) return false;
    const QPoint delta = to - from;
    const int length = std::max(1, std::max(std::abs(delta.x()), std::abs(delta.y())));
    int jitter = 0;
    const bool reached = QTest::qWaitFor(pressed) && moveTo(from + delta * 10 / length) &&
                         QTest::qWaitFor(handedOver) &&
                         QTest::qWaitFor([&] { return moveTo(to + QPoint(++jitter % 2, 0)) && arrived(); });
    return xdotool({"mouseup", "1"}) == 0 && reached;
}

// The drag strip under `point` (in scene coordinates), searched through the visual tree.
QQuickItem *dragHandleAt(QQuickItem *item, QPointF point)
{
    if (!item->isVisible()) return nullptr;
    const bool isHandle =
        item->metaObject()->indexOfProperty("didDrag") >= 0 && item->metaObject()->indexOfSignal("tapped()") >= 0;
    if (isHandle && item->mapRectToScene(item->boundingRect()).contains(point)) return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = dragHandleAt(child, point)) return found;
    return nullptr;
}

// Animations and timers of a window's scene still running.
QStringList runningAnimations(const QObject &window)
{
    QStringList running;
    for (QObject *object : window.findChildren<QObject *>()) {
        const QMetaObject *type = object->metaObject();
        bool animates = false;
        for (const QMetaObject *base = type; base && !animates; base = base->superClass())
            animates = qstrcmp(base->className(), "QQuickAbstractAnimation") == 0 ||
                       qstrcmp(base->className(), "QQmlTimer") == 0;
        const int property = type->indexOfProperty("running");
        if (animates && property >= 0 && type->property(property).read(object).toBool())
            running << QString::fromLatin1(type->className()) + u'/' + object->parent()->metaObject()->className();
    }
    return running;
}

// Waits until the window draws nothing for a stretch of looks at it, the event loop running between them.
bool stopsDrawing(QQuickWindow &window)
{
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    int quietLooks = 0;
    return QTest::qWaitFor(
        [&] {
            quietLooks = frames.isEmpty() ? quietLooks + 1 : 0;
            frames.clear();
            return quietLooks >= 10;
        },
        30000);
}

class FilledWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 120, 200)); }
};

} // namespace

void TestOverlayWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X display with a window manager");
}

void TestOverlayWindow::panelStaysAboveAnotherWindow()
{
    PanelFixture panel;
    panel.controller.bringToFront();
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window()));
    QTRY_VERIFY(X11WindowHints::hasState(&panel.window(), X11WindowHints::State::above));
    QVERIFY(X11WindowHints::hasState(&panel.window(), X11WindowHints::State::sticky));

    // An ordinary window opened later, over the panel, and activated.
    FilledWindow other;
    other.setGeometry(panel.window().geometry().adjusted(-40, -40, 40, 40));
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.raise();
    other.requestActivate();
    // The window manager's focus change took over 20 s once, on a machine loaded far beyond its cores; the
    // wait ends as soon as the focus has moved.
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::focusWindow() == &other, scaledWaitMs(60000));

    const auto panelId = quint32(panel.window().winId());
    const auto otherId = quint32(other.winId());
    QTRY_VERIFY(stackingOrder().contains(otherId));
    const QList<quint32> order = stackingOrder();
    QVERIFY2(order.indexOf(panelId) > order.indexOf(otherId), "the panel must stay above the other window");
    QVERIFY(framePainted(panel.window()));
    saveScreenshot(other.geometry().adjusted(-20, -20, 20, 20), QStringLiteral("overlay-above-other-window"));
}

// A dialog the app opens without an owner of its own (the updater's, a file chooser) comes up over the
// always-on-top panel and stays there when the panel is raised.
void TestOverlayWindow::dialogsStayAboveThePanel()
{
    PanelFixture panel;
    QVERIFY(panel.show());
    QTRY_VERIFY(X11WindowHints::hasState(&panel.window(), X11WindowHints::State::above));
    FilledWindow dialog;
    dialog.setFlags(Qt::Dialog);
    dialog.setGeometry(panel.window().geometry().adjusted(40, 20, -40, -20));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const auto panelId = quint32(panel.window().winId());
    const auto dialogId = quint32(dialog.winId());
    QCOMPARE(transientFor(dialogId), panelId);
    QTRY_VERIFY(stackingOrder().contains(dialogId));
    QVERIFY(raisedByTheWindowManager(panel.window()));
    QTRY_VERIFY2(stackingOrder().indexOf(dialogId) > stackingOrder().indexOf(panelId),
                 "the dialog must stay above the panel");
}

// The end-meeting and consent alerts: a dialog of the panel to the window manager, drawn whole by the kit (no
// frame with minimise or maximise buttons), above the panel; Return presses the default button, Escape
// dismisses it.
void TestOverlayWindow::alertIsTheKitsOwnDialog()
{
    PanelFixture panel;
    QVERIFY(panel.show());
    QQmlComponent component(&panel.controller.engine());
    component.setData(R"(
import QtQuick
import Quillet.Overlay
OverlayAlert {
    id: alert
    property int dismissals: 0
    property string chosen
    objectName: "testAlert"
    title: "End meeting?"
    message: "Your transcript and answers will be saved. You can resume this meeting from History."
    onDismissed: dismissals += 1
    QuilletButton { text: "Continue meeting"; onClicked: alert.chosen = "continue" }
    QuilletButton { text: "Start"; kind: QuilletDesign.Primary; onClicked: alert.chosen = "start" }
}
)",
                      QUrl());
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
        {{QStringLiteral("owner"), QVariant::fromValue(static_cast<QWindow *>(&panel.window()))}}));
    auto *alert = qobject_cast<QQuickWindow *>(created.get());
    QVERIFY2(alert, qPrintable(component.errorString()));
    alert->setProperty("shown", true);
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    const auto alertId = quint32(alert->winId());
    const auto panelId = quint32(panel.window().winId());

    const QStringList types = X11Properties::atomNames(alertId, "_NET_WM_WINDOW_TYPE");
    QVERIFY(!types.isEmpty());
    QCOMPARE(types.first(), QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
    QCOMPARE(transientFor(alertId), panelId);
    // The window manager frames it with nothing: no title bar of its own, so no minimise or maximise button.
    QTRY_COMPARE(X11Properties::values(alertId, "_NET_FRAME_EXTENTS"), (QList<quint32>{0, 0, 0, 0}));
    QTRY_VERIFY(stackingOrder().contains(alertId));
    QVERIFY(raisedByTheWindowManager(panel.window()));
    QTRY_VERIFY2(stackingOrder().indexOf(alertId) > stackingOrder().indexOf(panelId),
                 "the alert must stay above the panel");
    QVERIFY(framePainted(*alert));
    saveScreenshot(panel.window().geometry().united(alert->geometry()).adjusted(-10, -10, 10, 10),
                   QStringLiteral("overlay-alert"));

    alert->requestActivate();
    QTRY_VERIFY(alert->isActive());
    QTest::keyClick(alert, Qt::Key_Return);
    QTRY_COMPARE(alert->property("chosen").toString(), QStringLiteral("start"));
    QTest::keyClick(alert, Qt::Key_Escape);
    QTRY_COMPARE(alert->property("dismissals").toInt(), 1);
}

// The tray's menu as the toolkit draws it: the overlay's dark surface and light text, not the desktop's light
// menu.
void TestOverlayWindow::trayMenuHasTheOverlaysLook()
{
    MenuBarController tray([](AppShortcutAction) {}, [] {});
    const auto menu = tray.buildMenu();
    menu->popup(QPoint(200, 200));
    QTRY_VERIFY(menu->windowHandle() && menu->windowHandle()->isExposed());
    const QImage drawn = menu->grab().toImage();
    const QColor surface = drawn.pixelColor(drawn.width() / 2, 3);
    QVERIFY2(surface.lightnessF() < 0.2, qPrintable(surface.name()));
    const QColor text = menu->palette().color(QPalette::WindowText);
    QVERIFY(OverlayTheme::contrastRatio(text, menu->palette().color(QPalette::Window)) >= 7);
    saveScreenshot(menu->geometry().adjusted(-10, -10, 10, 10), QStringLiteral("tray-menu"));
    menu->hide();
}

void TestOverlayWindow::panelShownRightAfterHidingKeepsItsStates()
{
    PanelFixture panel;
    QVERIFY(panel.show());
    QTRY_VERIFY(X11WindowHints::hasState(&panel.window(), X11WindowHints::State::above));
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const auto id = xcb_window_t(panel.window().winId());
    const auto frameOf = [c, id] {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        std::free(tree);
        return parent;
    };
    const xcb_window_t firstFrame = frameOf();

    // Hidden and shown again before the window manager has handled the hiding: the window manager erases a
    // withdrawn window's states when it gets to it, after the panel wrote them for the next mapping. This
    // connection holds the server meanwhile, so the window manager sees both only afterwards.
    const auto ungrab = [c] {
        xcb_ungrab_server(c);
        xcb_flush(c);
    };
    xcb_grab_server(c);
    auto held = qScopeGuard(ungrab);
    panel.controller.hideOverlay();
    panel.controller.bringToFront();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has them all
    held.dismiss();
    ungrab();

    // Managed afresh (a new frame), the panel stays above and on every desktop.
    QTRY_VERIFY(frameOf() != firstFrame && frameOf() != xcb_setup_roots_iterator(xcb_get_setup(c)).data->root);
    QTRY_VERIFY(X11WindowHints::hasState(&panel.window(), X11WindowHints::State::above));
    QTRY_VERIFY(X11WindowHints::hasState(&panel.window(), X11WindowHints::State::sticky));
}

void TestOverlayWindow::collapseAndExpandKeepTopEdge()
{
    PanelFixture panel;
    panel.account.settings->setOverlayWidth(800);
    QVERIFY(panel.show());
    const int dock = panel.dockHeight();
    QTRY_COMPARE(panel.window().size(), QSize(800, dock + 200));
    const QPoint topLeft = panel.window().position();

    // The window manager places the new frame after the request: wait for the frame it ends with.
    panel.account.settings->setOverlayCollapsed(true);
    panel.controller.applyCollapsed(true);
    QTRY_COMPARE(panel.window().geometry(), QRect(topLeft, QSize(800, dock)));
    QVERIFY(framePainted(panel.window()));
    saveScreenshot(panel.window().geometry().adjusted(-10, -10, 10, 10), QStringLiteral("overlay-collapsed"));

    panel.account.settings->setOverlayCollapsed(false);
    panel.controller.applyCollapsed(false);
    QTRY_COMPARE(panel.window().geometry(), QRect(topLeft, QSize(800, dock + 200)));
    QVERIFY(framePainted(panel.window()));
    saveScreenshot(panel.window().geometry().adjusted(-10, -10, 10, 10), QStringLiteral("overlay-expanded"));
}

// The chat panel's rows need more room than the chat part has: the panel grows at once, keeping its top
// edge. Less room later does not shrink it under the pointer; the next re-layout gives the user's height back.
void TestOverlayWindow::chatRoomGrowsThePanelUntilTheUsersHeightIsBack()
{
    PanelFixture panel;
    QVERIFY(panel.show());
    const int dock = panel.dockHeight();
    QTRY_COMPARE(panel.window().height(), dock + 200);
    const QPoint topLeft = panel.window().position();

    panel.controller.updateChatRoom(320);
    QTRY_COMPARE(panel.window().geometry(), QRect(topLeft, QSize(600, dock + 320)));
    QCOMPARE(panel.window().minimumHeight(), dock + 320);
    QCOMPARE(panel.account.settings->overlayChatHeight(), 200.0); // the height kept is still the user's

    panel.controller.updateChatRoom(250);
    QTRY_COMPARE(panel.window().minimumHeight(), dock + 250);
    QCOMPARE(panel.window().height(), dock + 320);
    panel.controller.updateChatRoom(0);
    QTRY_COMPARE(panel.window().minimumHeight(), dock + 160);
    panel.controller.applyCollapsed(false);
    QTRY_COMPARE(panel.window().geometry(), QRect(topLeft, QSize(600, dock + 200)));
}

void TestOverlayWindow::miniPillKeepsTopEdge_data()
{
    QTest::addColumn<bool>("firstRun");
    QTest::newRow("home loading") << false;
    // A fresh account's live test, as the app starts: laid out at the pill's width on the way out of it, its
    // rows need more room than they do at the panel's.
    QTest::newRow("first run") << true;
}

void TestOverlayWindow::miniPillKeepsTopEdge()
{
    QFETCH(bool, firstRun);
    PanelFixture panel(true, firstRun ? PanelHome::meetings : PanelHome::loading);
    QTemporaryDir meetings;
    if (firstRun) {
        panel.appServices.interviews.setStoreOpener([&] {
            return std::make_unique<InterviewRepository>(meetings.filePath(QStringLiteral("Interviews")),
                                                         QByteArray(32, 'k'));
        });
        QVERIFY(panel.account.advanceUntil([&] { return panel.appServices.interviews.loaded(); }));
    }
    QVERIFY(panel.show());
    if (firstRun) QTRY_VERIFY(findItem(panel.window().contentItem(), QStringLiteral("onboardingLiveTest"), true));
    QTRY_COMPARE(panel.window().height(), panel.dockHeight() + 200);
    const QPoint topLeft = panel.window().position();
    QCOMPARE(panel.window().width(), 600);
    const QSize assistant(680, panel.window().height());

    panel.account.settings->setOverlayMiniMode(true);
    panel.controller.applyMiniMode(true, true);
    QTRY_COMPARE(panel.window().geometry(), QRect(topLeft, QSize(48, 48)));
    QVERIFY(framePainted(panel.window()));
    saveScreenshot(panel.window().geometry().adjusted(-10, -10, 10, 10), QStringLiteral("overlay-mini"));

    // Leaving the pill (its click) opens the panel at the default width, and its rows measured again at that
    // width keep it: the room they report last has reached the window controller.
    QQuickItem *assistantPanel = findItem(panel.window().contentItem(), QStringLiteral("assistantPanel"), false);
    QVERIFY(assistantPanel);
    click(findItem(panel.window().contentItem(), QStringLiteral("miniPillHandle"), true));
    QTRY_COMPARE(panel.window().geometry(), QRect(topLeft, assistant));
    QVERIFY(laidOut(&panel.window()));
    QTRY_COMPARE(panel.controller.chatRoom(), assistantPanel->property("chatRoom").toReal());
    QVERIFY(placed(panel.window()));
    QCOMPARE(panel.window().size(), assistant);
    QCOMPARE(panel.controller.measuredDockHeight(), qreal(panel.dockHeight()));
    QVERIFY(framePainted(panel.window()));
    if (firstRun) saveScreenshot(panel.window().geometry(), QStringLiteral("overlay-out-of-mini-first-run"));

    // Rows that need more room later grow it downwards at that width; a re-layout for the collapsed setting
    // gives back the width kept.
    const int dock = panel.dockHeight();
    panel.controller.updateChatRoom(320);
    QTRY_COMPARE(panel.window().geometry(), QRect(topLeft, QSize(680, dock + 320)));
    panel.controller.applyCollapsed(false);
    QTRY_COMPARE(panel.window().geometry(), QRect(topLeft, QSize(600, dock + 320)));
}

void TestOverlayWindow::ctrlReturnInAnotherClientAsksForAnAnswer()
{
    RecordingTarget target;
    AppShortcuts shortcuts(target);
    HotKeyManager hotKeys(shortcuts);
    QVERIFY(hotKeys.registerMonitors());

    // Another X client with the keyboard focus.
    Display *display = XOpenDisplay(nullptr);
    QVERIFY(display);
    const Window client = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 300, 120, 0, 0, 0);
    XSelectInput(display, client, KeyPressMask | StructureNotifyMask);
    XMapRaised(display, client);
    XSync(display, false);
    const QString id = QString::number(client);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"windowactivate", "--sync", id}), 0);
    QVERIFY(!QGuiApplication::focusWindow());

    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"key", "--window", id, "ctrl+Return"}), 0);
    QTRY_COMPARE(target.calls, QStringList{"answer"});

    // The key was only observed: the focused client received it as well.
    bool clientGotReturn = false;
    QTRY_VERIFY([&] {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Return &&
                (event.xkey.state & ControlMask))
                clientGotReturn = true;
        }
        return clientGotReturn;
    }());

    // Return without Ctrl asks for nothing: the Ctrl+Return typed after it is the only other call.
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"key", "--window", id, "Return"}), 0);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {"key", "--window", id, "ctrl+Return"}), 0);
    QTRY_COMPARE(target.calls.size(), 2);
    QCOMPARE(target.calls, (QStringList{"answer", "answer"}));
    XDestroyWindow(display, client);
    XCloseDisplay(display);
}

void TestOverlayWindow::workspaceOpensAndComesBack()
{
    PanelFixture panel;
    QVERIFY(panel.show());
    QTRY_COMPARE(panel.window().size(), QSize(600, panel.dockHeight() + 200));
    // Read once the window manager has placed the panel: a move still under way would end after the read.
    QVERIFY(placed(panel.window()));
    const QRect assistant = panel.window().geometry();

    panel.navigation.show(OverlayNavigation::Destination::Settings);
    QTRY_COMPARE(panel.window().size(), QSize(760, 540));
    QCOMPARE(panel.window().position(), assistant.topLeft());
    QVERIFY(placed(panel.window()));
    QVERIFY(framePainted(panel.window()));
    saveScreenshot(panel.window().geometry().adjusted(-10, -10, 10, 10), QStringLiteral("overlay-workspace"));

    // Back: the saved frame, and the assistant layout after the return's last step keeps it.
    panel.navigation.back();
    QTRY_VERIFY(!panel.navigation.isRestoring());
    QTRY_COMPARE(panel.window().geometry(), assistant);
    QVERIFY(placed(panel.window()));
    QCOMPARE(panel.window().geometry(), assistant);

    // The rows grow while a page shows (a meeting started from its setup page adds its controls): the
    // return lays the panel out with the newest heights, the chat keeping its own.
    const int dock = panel.dockHeight();
    panel.navigation.show(OverlayNavigation::Destination::Settings);
    QTRY_COMPARE(panel.window().size(), QSize(760, 540));
    panel.controller.updateDockHeight(dock + 52);
    QCoreApplication::processEvents();
    panel.navigation.back();
    QTRY_VERIFY(!panel.navigation.isRestoring());
    QTRY_COMPARE(panel.window().size(), QSize(600, dock + 52 + 200));
    QCOMPARE(panel.controller.measuredDockHeight(), dock + 52.0);
}

void TestOverlayWindow::lateWindowManagerAnswerLeavesTheLayoutAlone()
{
    PanelFixture panel;
    QVERIFY(panel.show());
    const int dock = panel.dockHeight();
    const QRect expanded(QPoint(), QSize(600, dock + 200));
    QTRY_COMPARE(panel.window().size(), expanded.size());
    QVERIFY(placed(panel.window()));
    const QPoint topLeft = panel.window().position();
    const QRect stale(topLeft + QPoint(70, 50), QSize(760, 540));
    xcb_connection_t *c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();

    // An answer to an older request (a frame elsewhere, as large as a workspace page) reaches the panel after
    // it asked for the collapsed frame and before the window manager's answer to that: the answer is queued
    // on the display first, the request follows. The next layout, made while the panel shows the late answer,
    // must keep to the frame asked for. The toolkit drops a frame report when a newer one for the window is
    // already queued, so the window manager must not answer before the panel has read the late answer: this
    // connection holds the server meanwhile (the window manager's requests wait, the panel's go through).
    const ReportedFrame reported(panel.window());
    bool laidOutDuringLateAnswer = false;
    for (int attempt = 0; attempt < 8 && !laidOutDuringLateAnswer; ++attempt) {
        const auto ungrab = [c] {
            xcb_ungrab_server(c);
            xcb_flush(c);
        };
        xcb_grab_server(c);
        auto held = qScopeGuard(ungrab); // also when a check below fails
        xcb_configure_notify_event_t notify{};
        notify.response_type = XCB_CONFIGURE_NOTIFY;
        notify.event = notify.window = xcb_window_t(panel.window().winId());
        notify.x = int16_t(stale.x());
        notify.y = int16_t(stale.y());
        notify.width = uint16_t(stale.width());
        notify.height = uint16_t(stale.height());
        xcb_send_event(c, false, notify.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&notify));
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server has queued it
        panel.account.settings->setOverlayCollapsed(true);
        panel.controller.applyCollapsed(true);

        bool lateAnswerSeen = false;
        bool collapsedReported = false;
        const auto expand = [&] {
            panel.account.settings->setOverlayCollapsed(false);
            panel.controller.applyCollapsed(false);
        };
        const QMetaObject::Connection onMove = connect(&panel.window(), &QWindow::xChanged, this, [&](int x) {
            if (x != stale.x() || lateAnswerSeen) return;
            lateAnswerSeen = true;
            laidOutDuringLateAnswer = panel.window().geometry() == stale;
            expand();
        });
        const QMetaObject::Connection onResize = connect(&panel.window(), &QWindow::heightChanged, this,
                                                         [&](int height) { collapsedReported |= height == dock; });
        QTRY_VERIFY(lateAnswerSeen || collapsedReported);
        disconnect(onMove);
        disconnect(onResize);
        held.dismiss();
        ungrab();
        if (!lateAnswerSeen) expand();
        QTRY_COMPARE(reported(), expanded.translated(topLeft));
        QVERIFY(placed(panel.window()));
        QCOMPARE(panel.window().geometry(), expanded.translated(topLeft));
    }
    QVERIFY2(laidOutDuringLateAnswer, "the late answer never showed");
}

void TestOverlayWindow::welcomeWindowWhileSignedOut()
{
    WelcomeFixture panel;
    WelcomeWindowController &welcome = panel.welcome;
    QTRY_VERIFY(welcome.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(welcome.window()));
    QVERIFY(welcome.window()->width() >= 800);
    QVERIFY(!panel.window().isVisible());
    QVERIFY(framePainted(*welcome.window()));
    saveScreenshot(welcome.window()->geometry(), QStringLiteral("welcome-window"));
}

// A Privacy or Help link the desktop opened no page for gives its address, named as a page that did not open,
// not as a sign-in error; so does the sign-in page, whose attempt then waits for that address to be opened by
// hand. Either address is given apart from the words, in a line that selects with the mouse, with a Copy button
// beside it.
void TestOverlayWindow::welcomeLinkThatOpenedNoPageSaysSo()
{
    WelcomeFixture panel;
    WelcomeWindowController &welcome = panel.welcome;
    QTRY_VERIFY(welcome.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(welcome.window()));
    QQuickItem *root = welcome.window()->contentItem();
    QQuickItem *message = findItem(root, QStringLiteral("signInError"), false);
    QVERIFY(message && !isShown(message));
    const auto accessibleName = [message] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(message);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };

    panel.account.browser.starts = false;
    click(findItem(root, QStringLiteral("siteLinkPrivacy"), true));
    const QString privacy = QStringLiteral("https://quillet.test/privacy");
    const QString notOpened = BrowserOpenError{QUrl(privacy), {}}.description();
    const QString lead = notOpened.first(notOpened.size() - privacy.size() - 1);
    QTRY_VERIFY(isShown(message));
    QCOMPARE(message->property("text").toString(), lead);
    QCOMPARE(accessibleName(), "Page not opened: " + lead);
    QQuickItem *address = findItem(root, QStringLiteral("pageAddressField"), false);
    QVERIFY(address && isShown(address));
    QCOMPARE(address->property("text").toString(), privacy);
    QVERIFY(framePainted(*welcome.window()));
    saveScreenshot(welcome.window()->geometry(), QStringLiteral("welcome-link-not-opened"));

    // The sign-in page does not open either: its address takes the link's place while the attempt waits.
    click(findItem(root, QStringLiteral("signInButton"), true));
    QTRY_VERIFY(address->property("text").toString() != privacy);
    const QString page = address->property("text").toString();
    QVERIFY2(page.startsWith(u"http") && page.contains(u"/auth/mac?challenge=") && page.contains(u"&state="),
             qPrintable(page));
    QCOMPARE(message->property("text").toString(), lead);
    QCOMPARE(accessibleName(), "Page not opened: " + lead);
    QVERIFY(isShown(findItem(root, QStringLiteral("cancelSignIn"), false)));

    // The address selects with the mouse, from its start, and Copy puts it whole on the clipboard.
    QVERIFY(address->property("readOnly").toBool() && address->property("selectByMouse").toBool());
    const QPointF from = address->mapToScene(QPointF(10, address->height() / 2));
    const QPointF to = address->mapToScene(QPointF(address->width() / 2, address->height() / 2));
    QTest::mousePress(welcome.window(), Qt::LeftButton, {}, from.toPoint());
    QTest::mouseMove(welcome.window(), to.toPoint());
    QTest::mouseRelease(welcome.window(), Qt::LeftButton, {}, to.toPoint());
    QTRY_VERIFY(!address->property("selectedText").toString().isEmpty());
    QVERIFY(page.startsWith(address->property("selectedText").toString()));
    QVERIFY(framePainted(*welcome.window()));
    saveScreenshot(welcome.window()->geometry(), QStringLiteral("welcome-sign-in-page-not-opened"));
    QGuiApplication::clipboard()->clear();
    click(findItem(root, QStringLiteral("pageAddressCopy"), true));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), page);

    // Opened by hand, the page sends its link to the app, as the desktop hands it over: that signs in.
    panel.account.browser.follow(QUrl(page));
    QTRY_VERIFY(!panel.account.browser.callback.isEmpty());
    QVERIFY(panel.account.deliverCallback(panel.account.browser.callback));
    QTRY_VERIFY(panel.account.auth->isAuthenticated());
    QTRY_VERIFY(!welcome.isVisible());
}

void TestOverlayWindow::welcomeWindowSaysWhyTheCloudEndedTheSession_data()
{
    QTest::addColumn<bool>("atLaunch"); // the launch's account check met the refusal, else the refresh loop
    QTest::newRow("the refresh loop") << false;
    QTest::newRow("the launch's check") << true;
}

// Signed out because the account was used on another device: the welcome window says so, whichever account
// step met the refusal, until the user signs out by themselves.
void TestOverlayWindow::welcomeWindowSaysWhyTheCloudEndedTheSession()
{
    QFETCH(bool, atLaunch);
    WelcomeFixture panel;
    AccountFixture &account = panel.account;
    account.account->accessTokenSeconds = int(AuthService::refreshLeadSeconds); // every use refreshes it
    QVERIFY(account.signIn());
    QTRY_VERIFY(!panel.welcome.isVisible());
    account.account->supersedeNextRefresh = true;
    if (atLaunch)
        account.auth->syncOnLaunch();
    else
        QVERIFY(account.advanceUntil([&] { return !account.auth->isAuthenticated(); }, 60'000));
    QTRY_VERIFY(panel.welcome.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(panel.welcome.window()));
    QQuickItem *message = findItem(panel.welcome.window()->contentItem(), QStringLiteral("signInError"), false);
    QVERIFY(message);
    QTRY_VERIFY(!account.auth->refreshInFlight() && isShown(message));
    QCoreApplication::processEvents(); // what the step does after the refusal
    QCOMPARE(message->property("text").toString(),
             "You've been signed out because your account was used on another device.");
    QVERIFY(framePainted(*panel.welcome.window()));
    saveScreenshot(panel.welcome.window()->geometry(), QStringLiteral("welcome-session-ended"));

    // Signed in again, then out by the user: the other device is no longer why.
    QVERIFY(account.signIn());
    QTRY_VERIFY(!panel.welcome.isVisible());
    QVERIFY(QCoro::waitFor(account.auth->logout()));
    QTRY_VERIFY(panel.welcome.isVisible());
    QVERIFY(!isShown(message));
}

void TestOverlayWindow::stealthLineSaysWhatIsHidden_data()
{
    QTest::addColumn<bool>("trayHost");
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("off");
    QTest::newRow("a tray host") << true
                                 << QString::fromUtf8("Stealth ON — hidden from the taskbar and the tray. Screen "
                                                      "recordings and screen sharing can still show the overlay on "
                                                      "this desktop. Listen keeps working.")
                                 << "Visible in the taskbar and the tray.";
    // Plain GNOME: the taskbar entry is the one way back, so it stays.
    QTest::newRow("no tray host") << false
                                  << QString::fromUtf8(
                                         "Stealth ON — nothing is hidden here: with no tray, Quillet keeps its "
                                         "taskbar entry as the way back. Screen recordings and screen sharing can "
                                         "still show the overlay. Listen keeps working.")
                                  << "Visible in the taskbar.";
}

void TestOverlayWindow::stealthLineSaysWhatIsHidden()
{
    QFETCH(bool, trayHost);
    QFETCH(QString, on);
    QFETCH(QString, off);
    PanelFixture panel;
    panel.appState.setWindowController(&panel.controller); // as the app wires it
    panel.controller.setTrayAvailable(trayHost);
    QVERIFY(panel.show());
    QQuickItem *root = panel.window().contentItem();
    const auto line = [root] {
        QQuickItem *status = findItem(root, QStringLiteral("statusLine"), true);
        return status ? status->property("text").toString() : QString();
    };
    panel.appState.setStealthFromScreenShare(true);
    QTRY_COMPARE(line(), on);
    QCOMPARE(panel.controller.keepsTaskbarEntry(), !trayHost);
    QVERIFY(framePainted(panel.window()));
    saveScreenshot(panel.window().geometry(),
                   trayHost ? QStringLiteral("stealth-line-tray") : QStringLiteral("stealth-line-no-tray"));
    panel.appState.setStealthFromScreenShare(false);
    QTRY_COMPARE(line(), off);
}

void TestOverlayWindow::damagedSettingsAreToldWhereTheUserLooks_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed out: the welcome window") << false;
    QTest::newRow("signed in: the meetings home in the panel") << true;
}

void TestOverlayWindow::damagedSettingsAreToldWhereTheUserLooks()
{
    QFETCH(bool, signedIn);
    // A settings file cut in half, read as the app reads it at launch.
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    writeCutShortDefaults(path, QStringLiteral("setting"), 12);
    UserDefaults defaults(path);
    QVERIFY(defaults.problem().contains("back at their defaults"));
    SettingsFileNotice notice(&defaults); // the app makes it before its windows

    std::optional<WelcomeFixture> welcome;
    std::optional<PanelFixture> panel;
    QQuickWindow *window = nullptr;
    if (signedIn) {
        panel.emplace(true, PanelHome::meetings);
        QVERIFY(panel->show());
        window = &panel->window();
        QTRY_VERIFY(findItem(window->contentItem(), QStringLiteral("meetingHomeSurface"), true));
    } else {
        welcome.emplace();
        QTRY_VERIFY(welcome->welcome.isVisible());
        window = welcome->welcome.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    QQuickItem *shown = nullptr;
    QTRY_VERIFY((shown = findItem(window->contentItem(), QStringLiteral("settingsFileNotice"), true)));
    QCOMPARE(findItem(shown, QStringLiteral("settingsFileNoticeText"), true)->property("text").toString(),
             defaults.problem());
    const QRectF box = shown->mapRectToScene(shown->boundingRect());
    QVERIFY(QRectF(0, 0, window->width(), window->height()).contains(box)); // on screen, not cut off
    saveScreenshot(window->geometry(),
                   signedIn ? QStringLiteral("settings-notice-panel") : QStringLiteral("settings-notice-welcome"));

    // Dismissed, it goes; the same problem does not come back.
    click(findItem(shown, QStringLiteral("dismissSettingsFileNotice"), true));
    QTRY_VERIFY(!findItem(window->contentItem(), QStringLiteral("settingsFileNotice"), true));
    QVERIFY(notice.text().isEmpty());
    // A new problem (a change that cannot be saved) is told again.
    {
        FullDisk disk;
        defaults.setValue(QStringLiteral("another"), true);
    }
    QTRY_VERIFY(findItem(window->contentItem(), QStringLiteral("settingsFileNotice"), true));
    QVERIFY(notice.text().startsWith("Settings could not be saved"));
}

// A launch whose keyring is locked: the saved sign-in is there but cannot be read. The account service is
// made over the locked keyring before the windows that follow it.
struct LockedKeyringLaunch {
    AccountFixture account;
    LockedKeyringLaunch()
    {
        account.signIn();
        account.secrets.locked = true;
        account.secrets.holdUnlock = true;
        account.relaunch();
    }
};
struct LockedKeyringWelcome : LockedKeyringLaunch {
    MainWindowController controller{*account.settings, *account.auth, account.clock};
    OverlayNavigation navigation{controller, *account.settings};
    WelcomeWindowController welcome{*account.auth, *account.browserSignIn, controller,
                                    navigation,    account.browser,        QStringLiteral("https://quillet.test")};
    LockedKeyringWelcome()
    {
        controller.setNavigation(&navigation);
        controller.setWelcome(&welcome);
        welcome.start();
    }
};

// Signed out at launch by a locked keyring: the welcome window says so and unlocks it, and the saved sign-in
// then takes the user in without signing in again.
void TestOverlayWindow::welcomeWindowUnlocksALockedKeyring()
{
    LockedKeyringWelcome launch;
    WelcomeWindowController &welcome = launch.welcome;
    QTRY_VERIFY(welcome.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(welcome.window()));
    QQuickItem *root = welcome.window()->contentItem();
    QQuickItem *message = findItem(root, QStringLiteral("signInError"), true);
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), WelcomeWindowState::keyringLockedMessage);
    QQuickItem *unlock = findItem(root, QStringLiteral("unlockKeyringButton"), true);
    QVERIFY(unlock);
    QCOMPARE(unlock->property("text").toString(), WelcomeWindowState::unlockText);
    saveScreenshot(welcome.window()->geometry(), QStringLiteral("welcome-keyring-locked"));

    click(unlock);
    QTRY_VERIFY(launch.account.secrets.unlockPending());
    QTRY_COMPARE(unlock->property("text").toString(), WelcomeWindowState::waitingText);
    QVERIFY(!unlock->isEnabled());
    // The user dismisses the prompt: the offer stands.
    launch.account.secrets.answerUnlock(false);
    QTRY_COMPARE(unlock->property("text").toString(), WelcomeWindowState::unlockText);
    QVERIFY(unlock->isEnabled() && isShown(unlock));

    click(unlock);
    QTRY_VERIFY(launch.account.secrets.unlockPending());
    launch.account.secrets.answerUnlock(true);
    QTRY_VERIFY(launch.account.auth->isAuthenticated());
    QTRY_VERIFY(!welcome.isVisible());
}

// A window hidden while something in it animated must not leave that animation running: Qt Quick's
// render loop would then draw every shown window without pause (about 190 frames a second on a
// display without vsync) while nothing on them changes.
void TestOverlayWindow::panelStopsDrawingOnceTheSignInWindowIsGone()
{
    // The text cursor's blinking is the one change an idle panel shows; it is left out here.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    WelcomeFixture panel;
    WelcomeWindowController &welcome = panel.welcome;
    QTRY_VERIFY(welcome.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(welcome.window()));

    // Waiting for the browser shows the spinner; the sign-in ends it and puts the welcome window away at once.
    QSignalSpy welcomeFrames(welcome.window(), &QQuickWindow::frameSwapped);
    QVERIFY(panel.account.signIn());
    QVERIFY(!welcomeFrames.isEmpty());
    QTRY_VERIFY(!welcome.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&panel.window()));

    QTRY_COMPARE(runningAnimations(*welcome.window()), QStringList());
    QTRY_COMPARE(runningAnimations(panel.window()), QStringList()); // the meetings home has loaded
    QVERIFY2(stopsDrawing(panel.window()), "the panel keeps drawing while nothing on it changes");
}

void TestOverlayWindow::dragStripMovesThePanel()
{
    PanelFixture panel;
    QVERIFY(panel.show());
    const QPoint start = panel.window().position();
    const QPoint grip = start + QPoint(300, 20);
    QQuickItem *handle = dragHandleAt(panel.window().contentItem(), grip - start);
    QVERIFY(handle);
    const auto pending = [handle] { return handle->property("pending").toBool(); };
    // The strip hands the drag to the window manager at the first move, which then moves the window.
    const auto movedFar = [&](QPoint at) { return at.x() > start.x() + 60 && at.y() > start.y() + 30; };
    QVERIFY(dragPointer(
        grip, grip + QPoint(120, 80), pending, [&] { return !pending(); },
        [&] { return movedFar(serverPosition(panel.window())); }));
    QTRY_VERIFY(movedFar(panel.window().position()));
}

void TestOverlayWindow::cornerDragResizesAndTheSizeIsKept()
{
    PanelFixture panel;
    QVERIFY(panel.show());
    const int dock = panel.dockHeight();
    QTRY_COMPARE(panel.window().size(), QSize(600, dock + 200));
    const QRect before = panel.window().geometry();

    // The bottom-right corner, dragged with the pointer; the window manager does the resizing.
    const QPoint corner = before.bottomRight() - QPoint(3, 3);
    const auto resizing = [&] { return panel.controller.isUserResizing(); };
    const auto atPress = [] { return true; }; // the grips hand the drag over as they are pressed
    QVERIFY(dragPointer(corner, corner + QPoint(160, 90), resizing, atPress,
                        [&] { return panel.window().width() > 700 && panel.window().height() > dock + 250; }));
    QTRY_VERIFY(!panel.controller.isUserResizing());
    QTRY_COMPARE(panel.account.settings->overlayWidth(), double(panel.window().width()));
    QTRY_COMPARE(panel.account.settings->overlayChatHeight(), double(panel.window().height() - dock));
    const QSize resized = panel.window().size();
    QCOMPARE(panel.window().position(), before.topLeft());
    QVERIFY(framePainted(panel.window()));
    saveScreenshot(panel.window().geometry().adjusted(-10, -10, 10, 10), QStringLiteral("overlay-resized"));

    // Narrower than the panel allows: the window manager stops at the minimum width.
    const QPoint left = panel.window().geometry().topLeft() + QPoint(2, 60);
    QVERIFY(dragPointer(left, left + QPoint(400, 0), resizing, atPress, [&] { return panel.window().width() == 600; }));
    QTRY_VERIFY(!panel.controller.isUserResizing());
    QTRY_COMPARE(panel.account.settings->overlayWidth(), 600.0);
    const QPoint back = panel.window().geometry().topLeft() + QPoint(2, 60);
    QVERIFY(dragPointer(back, back - QPoint(resized.width() - 600, 0), resizing, atPress,
                        [&] { return panel.window().width() >= resized.width() - 2; }));
    QTRY_VERIFY(!panel.controller.isUserResizing());
    QTRY_COMPARE(panel.account.settings->overlayWidth(), double(panel.window().width()));
    const QSize kept = panel.window().size();

    // A restart: a new panel over the stored settings comes back at the size the user gave it.
    panel.controller.hideOverlay();
    MainWindowController restarted(*panel.account.settings, *panel.account.auth, panel.account.clock);
    OverlayNavigation navigation(restarted, *panel.account.settings);
    restarted.setNavigation(&navigation);
    restarted.installOverlay(overlayPanel, panel.appState);
    restarted.bringToFront();
    QVERIFY(QTest::qWaitForWindowExposed(restarted.mainWindow()));
    QTRY_COMPARE(restarted.mainWindow()->size(), kept);
    // The position is not kept: a launch centres the panel, at its kept size, on the screen under the pointer.
    const QPoint screenCentre = QGuiApplication::screenAt(QCursor::pos())->availableGeometry().center();
    QTRY_VERIFY((restarted.mainWindow()->geometry().center() - screenCentre).manhattanLength() <= 2);
    QVERIFY(placed(*restarted.mainWindow()));
    QVERIFY((restarted.mainWindow()->geometry().center() - screenCentre).manhattanLength() <= 2);
}

QTEST_MAIN(TestOverlayWindow)
#include "tst_overlay_window.moc"
