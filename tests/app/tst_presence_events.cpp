#include "platform/DesktopSwitchWatcher.h"
#include "platform/SleepWatcher.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

// What brings the overlay back after the desktop changed under it: a workspace switch and a wake from sleep.
class PresenceEventsTest : public QObject {
    Q_OBJECT
private slots:
    void desktopSwitchIsReported();
    void wakeIsReported();
};

namespace {

// Rewrites a property of the root window, as the window manager does when the user switches desktops.
void touchRootProperty(const QByteArray &name)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    uint32_t desktop = 0;
    if (xcb_get_property_reply_t *reply =
            xcb_get_property_reply(c, xcb_get_property(c, false, root, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr)) {
        if (xcb_get_property_value_length(reply) == 4)
            desktop = *static_cast<uint32_t *>(xcb_get_property_value(reply));
        std::free(reply);
    }
    // Waited for: the server has carried the change out before this connection closes.
    std::free(xcb_request_check(c, xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, root, atom->atom,
                                                               XCB_ATOM_CARDINAL, 32, 1, &desktop)));
    std::free(atom);
    xcb_disconnect(c);
}

} // namespace

void PresenceEventsTest::desktopSwitchIsReported()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X display");
    DesktopSwitchWatcher watcher;
    QVERIFY(watcher.start());
    QSignalSpy switched(&watcher, &DesktopSwitchWatcher::desktopSwitched);
    touchRootProperty("_NET_CURRENT_DESKTOP");
    QTRY_VERIFY(!switched.isEmpty());
}

void PresenceEventsTest::wakeIsReported()
{
    // logind stands in on the session bus: a connection of its own owns its name and sends its signal.
    QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
    if (!logind.isConnected()) QSKIP("needs a session bus (scripts/test.sh provides one)");
    QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    SleepWatcher watcher(QDBusConnection::sessionBus());
    QVERIFY(watcher.isWatching());
    QSignalSpy woke(&watcher, &SleepWatcher::woke);
    for (bool sleeping : {true, false}) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        QVERIFY(logind.send(signal));
    }
    QTRY_COMPARE(woke.count(), 1); // going to sleep is not waking

    // No system bus at all: nothing is watched, nothing breaks.
    SleepWatcher absent(QDBusConnection(QStringLiteral("no such bus")));
    QVERIFY(!absent.isWatching());
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
}

QTEST_MAIN(PresenceEventsTest)
#include "tst_presence_events.moc"
