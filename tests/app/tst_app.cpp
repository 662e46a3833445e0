#include "AppProcess.h"
#include "FakeSecretStore.h"
#include "NotAFile.h"
#include "OversizedFiles.h"
#include "TestEnvironment.h"
#include "TestWaits.h"

#include "app/AppDelegate.h"
#include "app/LegacyBrandMigration.h"
#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudServer.h"
#include "devcloud/StandardRoutes.h"
#include "devcloud/UpdateRoutes.h"
#include "overlay/StealthPresence.h"
#include "platform/IncomingUrl.h"
#include "platform/UserDefaults.h"
#include "settings/KeychainStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>

class AppTest : public QObject {
    Q_OBJECT
private slots:
    void migrateDefaults_data();
    void migrateDefaults();
    void migrateDefaultsTwiceChangesNothing();
    void migrateSupportFolderMovesWhole();
    void migrateSupportFolderMerges();
    void migrateSupportFolderWithoutLegacyFolder();
    void migrateRebrandedSecrets();
    void migrateRebrandedSecretsLeavesUnwritableItems();

    void quilletUrlScheme_data();
    void quilletUrlScheme();
    void instanceMessageRoundTrip();
    void developmentOptions_data();
    void developmentOptions();
    void unopenedDisplayIsNamed_data();
    void unopenedDisplayIsNamed();
    void unknownPlatformPluginIsNamed_data();
    void unknownPlatformPluginIsNamed();

    void secondCopyForwardsUrlAndExits();
    void startsPastAFileItCannotRead_data();
    void startsPastAFileItCannotRead();
    void terminationSignalQuitsCleanly();
    void signsInThroughTheBrowser_data();
    void signsInThroughTheBrowser();
    void quitDuringTokenRefreshKeepsTheSignIn();
    void manualUpdateCheckKeepsTheOverlayAbove();
    void launchWithoutSystemWideShortcutSaysSo();
    void launchLinkKeepsItsLine();
    void captureLineOutlivesComingToTheFront();
    void terminationInAMeetingEndsTheUsageSession();
};

namespace {

// An ordinary window of another client, drawn over the given area and raised, and the window manager's
// stacking order as the X server reports it.
class OtherClientWindow {
public:
    explicit OtherClientWindow(const QRect &area)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(m_connection);
        const uint32_t background = screen->white_pixel;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL, &background);
        xcb_map_window(m_connection, m_window);
        raise();
    }
    ~OtherClientWindow() { xcb_disconnect(m_connection); }

    quint32 id() const { return m_window; }
    // Takes the keyboard, as a click into another application does.
    void focus()
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    void raise()
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_connection);
    }
    // Top-level windows bottom to top.
    QList<quint32> stackingOrder() const
    {
        const QByteArray name("_NET_CLIENT_LIST_STACKING");
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, false, uint16_t(name.size()), name.constData()), nullptr);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, false, m_root, atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
        QList<quint32> order;
        if (reply) {
            const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                order << windows[i];
        }
        std::free(reply);
        std::free(atom);
        return order;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
};

QJsonObject windowOf(const AppProcess &app, const QString &name)
{
    for (const QJsonValue &window : app.state().value("windows").toArray())
        if (window.toObject().value("objectName").toString() == name) return window.toObject();
    return {};
}

// The launch's deferred step (the account's check, then its status hints) has run once the usage session it
// starts last has sent its first marks: a sign-in can finish before that step on a loaded machine.
bool launchSettled(const devcloud::DevCloudServer &cloud)
{
    return QTest::qWaitFor([&] { return !cloud.requests("POST", "/v1/usage/session-marks/batch").isEmpty(); },
                           scaledWaitMs(60000));
}

// The app on the X display, with the test browser, against a cloud stand-in in this process.
struct StandInLaunch {
    devcloud::DevCloudServer cloud;
    TestEnvironment environment;
    AppProcess app{environment};

    bool start(const QStringList &arguments = {})
    {
        devcloud::installStandardRoutes(cloud);
        if (!cloud.listen()) return false;
        app.useDisplayAndTestBrowser();
        return app.start(QStringList{"--cloud-url", cloud.baseUrl()} + arguments);
    }
    // Leaves the shared secret service as it was found.
    bool signOut()
    {
        return app.invoke("auth.signOut") &&
               QTest::qWaitFor([this] { return app.status() == AppProcess::signedOutStatus; }, scaledWaitMs(20000));
    }
};

} // namespace

void AppTest::migrateDefaults_data()
{
    QTest::addColumn<QVariantMap>("before");
    QTest::addColumn<QVariantMap>("after");
    QTest::newRow("legacy key moves") << QVariantMap{{"com.tarvole.app.profile.email", "a@b.c"}}
                                      << QVariantMap{{"com.quillet.app.profile.email", "a@b.c"}};
    QTest::newRow("current key wins, legacy removed")
        << QVariantMap{{"com.tarvole.app.profile.name", "old"}, {"com.quillet.app.profile.name", "new"}}
        << QVariantMap{{"com.quillet.app.profile.name", "new"}};
    QTest::newRow("type kept") << QVariantMap{{"com.tarvole.flag", true}, {"com.tarvole.count", qint64(3)}}
                               << QVariantMap{{"com.quillet.flag", true}, {"com.quillet.count", qint64(3)}};
    QTest::newRow("near misses untouched")
        << QVariantMap{{"com.tarvoleapp.x", 1},
                       {"tarvole.y", 2},
                       {"stealthFromScreenShare", true},
                       {"COM.TARVOLE.z", 3}}
        << QVariantMap{
               {"com.tarvoleapp.x", 1}, {"tarvole.y", 2}, {"stealthFromScreenShare", true}, {"COM.TARVOLE.z", 3}};
}

void AppTest::migrateDefaults()
{
    QFETCH(QVariantMap, before);
    QFETCH(QVariantMap, after);
    TestEnvironment environment;
    const QString path = environment.configHome() + "/defaults.json";
    {
        UserDefaults defaults(path);
        for (auto it = before.begin(); it != before.end(); ++it)
            defaults.setValue(it.key(), it.value());
        LegacyBrandMigration::migrateDefaults(defaults);
    }
    UserDefaults reloaded(path);
    QVariantMap stored;
    for (const QString &key : reloaded.keys())
        stored.insert(key, reloaded.value(key));
    QCOMPARE(stored.keys(), after.keys());
    for (auto it = after.begin(); it != after.end(); ++it) {
        QCOMPARE(stored.value(it.key()), it.value());
    }
    QCOMPARE(reloaded.value("com.quillet.flag").typeId(), after.value("com.quillet.flag").typeId());
}

void AppTest::migrateDefaultsTwiceChangesNothing()
{
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    defaults.setValue("com.tarvole.app.profile.userID", "u1");
    LegacyBrandMigration::migrateDefaults(defaults);
    const QByteArray first = readFile(defaults.filePath());
    LegacyBrandMigration::migrateDefaults(defaults);
    QCOMPARE(readFile(defaults.filePath()), first);
    QCOMPARE(defaults.keys(), QStringList{"com.quillet.app.profile.userID"});
}

void AppTest::migrateSupportFolderMovesWhole()
{
    TestEnvironment environment;
    const QString base = environment.dataHome();
    writeFile(base + "/tarvole/Interviews/a.interview", "A");
    writeFile(base + "/tarvole/Knowledge/index.json", "{}");
    LegacyBrandMigration::migrateSupportFolder(base);
    QVERIFY(!QFileInfo::exists(base + "/tarvole"));
    QCOMPARE(readFile(base + "/Quillet/Interviews/a.interview"), "A");
    QCOMPARE(readFile(base + "/Quillet/Knowledge/index.json"), "{}");
}

void AppTest::migrateSupportFolderMerges()
{
    TestEnvironment environment;
    const QString base = environment.dataHome();
    writeFile(base + "/tarvole/only-legacy.txt", "legacy");
    writeFile(base + "/tarvole/both.txt", "legacy");
    writeFile(base + "/tarvole/Interviews/old.interview", "old");
    writeFile(base + "/tarvole/Interviews/Deeper/x", "x");
    writeFile(base + "/Quillet/both.txt", "current");
    writeFile(base + "/Quillet/Interviews/new.interview", "new");

    LegacyBrandMigration::migrateSupportFolder(base);

    QCOMPARE(readFile(base + "/Quillet/only-legacy.txt"), "legacy");
    QCOMPARE(readFile(base + "/Quillet/both.txt"), "current");
    QCOMPARE(readFile(base + "/Quillet/Interviews/old.interview"), "old");
    QCOMPARE(readFile(base + "/Quillet/Interviews/new.interview"), "new");
    QCOMPARE(readFile(base + "/Quillet/Interviews/Deeper/x"), "x");
    // The conflicting file stays behind, so the legacy folder stays; emptied sub-folders go.
    QCOMPARE(readFile(base + "/tarvole/both.txt"), "legacy");
    QVERIFY(!QFileInfo::exists(base + "/tarvole/Interviews"));

    LegacyBrandMigration::migrateSupportFolder(base); // the next launch: same outcome
    QCOMPARE(readFile(base + "/tarvole/both.txt"), "legacy");
    QCOMPARE(readFile(base + "/Quillet/both.txt"), "current");
}

void AppTest::migrateSupportFolderWithoutLegacyFolder()
{
    TestEnvironment environment;
    LegacyBrandMigration::migrateSupportFolder(environment.dataHome());
    QVERIFY(!QFileInfo::exists(environment.dataHome() + "/Quillet"));
    LegacyBrandMigration::migrateSupportFolder(QString());
}

void AppTest::migrateRebrandedSecrets()
{
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    FakeSecretStore store;
    store.items_.insert({"com.tarvole.app.session.v2", "cloud_session"}, "session-json");
    store.items_.insert({"com.tarvole.app.secrets.v2", "tavily_api_key"}, "old-key");
    store.items_.insert({"com.quillet.app.secrets.v2", "tavily_api_key"}, "current-key");
    store.items_.insert({"com.tarvole.app.secrets.v2", "github_token"}, "");
    store.items_.insert({"com.tarvole.app.secrets", "cloud_refresh_token"}, "oldest-layout");
    KeychainStorage keychain(store, defaults);

    keychain.migrateRebrandedServices();

    const QMap<FakeSecretStore::Key, QByteArray> expected{
        {{"com.quillet.app.session.v2", "cloud_session"}, "session-json"},
        {{"com.quillet.app.secrets.v2", "tavily_api_key"}, "current-key"},
        {{"com.tarvole.app.secrets.v2", "github_token"}, ""},                  // no value: skipped and kept
        {{"com.tarvole.app.secrets", "cloud_refresh_token"}, "oldest-layout"}, // not a rebranded service
    };
    QCOMPARE(store.items_, expected);
}

void AppTest::migrateRebrandedSecretsLeavesUnwritableItems()
{
    TestEnvironment environment;
    UserDefaults defaults(environment.configHome() + "/defaults.json");
    FakeSecretStore store;
    store.items_.insert({"com.tarvole.app.secrets.v2", "openai_api_key"}, "k1");
    store.items_.insert({"com.tarvole.app.secrets.v2", "claude_api_key"}, "k2");
    store.failWrites.insert({"com.quillet.app.secrets.v2", "openai_api_key"});
    KeychainStorage keychain(store, defaults);
    keychain.migrateRebrandedServices();
    QCOMPARE(store.items_.value({"com.tarvole.app.secrets.v2", "openai_api_key"}), "k1");
    QCOMPARE(store.items_.value({"com.quillet.app.secrets.v2", "claude_api_key"}), "k2");
    QVERIFY(!store.items_.contains({"com.tarvole.app.secrets.v2", "claude_api_key"}));

    store.locked = true; // a locked store is left alone entirely
    keychain.migrateRebrandedServices();
    store.locked = false;
    QCOMPARE(store.items_.value({"com.tarvole.app.secrets.v2", "openai_api_key"}), "k1");
}

void AppTest::quilletUrlScheme_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("handled");
    QTest::newRow("callback") << "quillet://auth/callback?code=a&state=b" << true;
    QTest::newRow("upper-case scheme") << "QUILLET://auth/callback?code=a&state=b" << false;
    QTest::newRow("mixed-case scheme") << "Quillet://auth/callback" << false;
    QTest::newRow("other scheme") << "https://example.com" << false;
    QTest::newRow("no scheme") << "auth/callback" << false;
    QTest::newRow("prefix of another scheme") << "quillets://x" << false;
}

void AppTest::quilletUrlScheme()
{
    QFETCH(QString, url);
    QFETCH(bool, handled);
    QCOMPARE(isQuilletUrl(url), handled);
}

void AppTest::instanceMessageRoundTrip()
{
    const InstanceMessage withUrl{QStringLiteral("quillet://auth/callback?code=%20x")};
    QCOMPARE(InstanceMessage::decode(withUrl.encode())->url, withUrl.url);
    QVERIFY(!InstanceMessage::decode(InstanceMessage{}.encode())->url);
    QVERIFY(!withUrl.encode().contains('\n'));
    QVERIFY(!InstanceMessage::decode("not json"));
    QVERIFY(!InstanceMessage::decode("{\"url\": 3}"));
}

void AppTest::developmentOptions_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // what it prints, on either stream
    QTest::addColumn<bool>("withoutDisplay");
    const QString development = QStringLiteral(QUILLET_EXECUTABLE);
    const QString release = QStringLiteral(QUILLET_RELEASE_EXECUTABLE);
    const QString version = QStringLiteral("Quillet " QUILLET_VERSION);
    QTest::newRow("development, another cloud")
        << development << QStringList{"--cloud-url", "http://127.0.0.1:9", "--version"} << 0 << version << false;
    QTest::newRow("release") << release << QStringList{"--version"} << 0 << version << false;
    QTest::newRow("release, another cloud") << release << QStringList{"--cloud-url", "http://127.0.0.1:9", "--version"}
                                            << 1 << "Unknown option 'cloud-url'." << false;
    QTest::newRow("release, another update key")
        << release << QStringList{"--update-key", QString(44, 'A'), "--version"} << 1 << "Unknown option 'update-key'."
        << false;
    QTest::newRow("release, a faster clock")
        << release << QStringList{"--clock-rate", "20", "--version"} << 1 << "Unknown option 'clock-rate'." << false;
    // Asked from a console with no desktop: answered all the same.
    QTest::newRow("release, no display") << release << QStringList{"--version"} << 0 << version << true;
    QTest::newRow("release, no display, help") << release << QStringList{"--help"} << 0 << "--action <name>" << true;
    // Anything else needs one, and says so rather than aborting.
    const QString needsDisplay = QStringLiteral("Quillet needs a display");
    QTest::newRow("release, no display, start") << release << QStringList{} << 1 << needsDisplay << true;
    QTest::newRow("development, no display, link")
        << development << QStringList{"quillet://auth/callback?code=c&state=s"} << 1 << needsDisplay << true;
}

void AppTest::developmentOptions()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, withoutDisplay);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (withoutDisplay) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(scaledWaitMs(20000)));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(QString::fromLocal8Bit(process.readAll()).contains(output), qPrintable(output));
}

void AppTest::unopenedDisplayIsNamed_data()
{
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QString>("x11");           // DISPLAY: unset, "unanswered" (a display no server holds) or "session"
    QTest::addColumn<bool>("wayland");          // WAYLAND_DISPLAY set, to a socket that is not there
    QTest::addColumn<QStringList>("arguments"); // "{display}" stands for a display no server holds
    QTest::addColumn<QString>("named");
    const QString missingX11 = QStringLiteral("the X display \"{display}\" (DISPLAY) could not be opened");
    const QString missingWayland =
        QStringLiteral("the Wayland display \"{runtime}/wayland-quillet\" (WAYLAND_DISPLAY) could not be opened");
    const QString unanswered = QStringLiteral("unanswered");
    const QString session = QStringLiteral("session");
    QTest::newRow("an X display that no server answers")
        << QString() << unanswered << false << QStringList() << missingX11;
    QTest::newRow("a Wayland display whose socket is missing")
        << QString() << QString() << true << QStringList() << missingWayland;
    // In a Wayland session the app opens XWayland's display, and only that one.
    QTest::newRow("a Wayland session whose XWayland does not answer")
        << QString() << unanswered << true << QStringList() << missingX11;
    QTest::newRow("Wayland asked for, beside a working X display")
        << QStringLiteral("wayland") << session << true << QStringList() << missingWayland;
    // The command line names the plugin and the display as Qt reads them.
    QTest::newRow("-platform xcb, an X display that no server answers")
        << QString() << unanswered << false << QStringList{"-platform", "xcb"} << missingX11;
    QTest::newRow("-platform xcb over the variable")
        << QStringLiteral("wayland") << unanswered << true << QStringList{"-platform", "xcb"} << missingX11;
    QTest::newRow("-platform xcb -display, beside a working X display")
        << QString() << session << false << QStringList{"-platform", "xcb", "-display", "{display}"}
        << QStringLiteral("the X display \"{display}\" (-display) could not be opened");
    QTest::newRow("-display, beside a working X display")
        << QString() << session << false << QStringList{"-display", "{display}"}
        << QStringLiteral("the X display \"{display}\" (-display) could not be opened");
    // Qt's X11 plugin takes no options: a display given as one is not what it opens.
    QTest::newRow("-platform xcb:display=, no DISPLAY")
        << QString() << QString() << false << QStringList{"-platform", "xcb:display={display}"}
        << QStringLiteral("Qt's X11 plugin does not read the X display \"{display}\" from -platform "
                          "(\"xcb:display={display}\"): give it as -display {display}");
}

// Qt's plugin would abort (status 134, "Reinstalling the application may fix this problem"): the app names the
// display it could not open and leaves as it does with none at all.
void AppTest::unopenedDisplayIsNamed()
{
    QFETCH(QString, qpaPlatform);
    QFETCH(QString, x11);
    QFETCH(bool, wayland);
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (scripts/test.sh provides one)");
    TestEnvironment home;
    int number = 90; // a display no X server holds: a server keeps its socket under /tmp/.X11-unix
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    const QString display = QStringLiteral(":%1").arg(number);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("HOME", home.root());
    environment.insert("XDG_RUNTIME_DIR", home.runtimeDir());
    if (!qpaPlatform.isEmpty()) environment.insert("QT_QPA_PLATFORM", qpaPlatform);
    if (x11.isEmpty())
        environment.remove("DISPLAY");
    else if (x11 == u"unanswered")
        environment.insert("DISPLAY", display);
    if (wayland) environment.insert("WAYLAND_DISPLAY", "wayland-quillet");
    QProcess process;
    process.setProcessEnvironment(environment);
    arguments.replaceInStrings(QStringLiteral("{display}"), display);
    process.start(QStringLiteral(QUILLET_EXECUTABLE), arguments);
    const bool finished = process.waitForFinished(scaledWaitMs(20000));
    if (!finished) process.kill();
    QVERIFY(finished);
    const QString said = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    named.replace("{display}", display).replace("{runtime}", home.runtimeDir());
    QVERIFY2(said.startsWith("quillet: Quillet needs a display to show its windows, and " + named), qPrintable(said));
    QCOMPARE(said.count(u'\n'), 1);
}

void AppTest::unknownPlatformPluginIsNamed_data()
{
    QTest::addColumn<QString>("qpaPlatform");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named");
    QTest::newRow("-platform") << QString() << QStringList{"-platform", "nosuchplugin"}
                               << "Qt has no platform plugin \"nosuchplugin\" (-platform)";
    QTest::newRow("QT_QPA_PLATFORM") << "nosuchplugin" << QStringList()
                                     << "Qt has no platform plugin \"nosuchplugin\" (QT_QPA_PLATFORM)";
    QTest::newRow("a list, with options") << QString() << QStringList{"-platform", "nosuch;alsonot:opt"}
                                          << "Qt has none of the platform plugins \"nosuch\", \"alsonot\" (-platform)";
}

// Qt would abort (status 134) naming the plugins there are: the app says which it was asked for and which there
// are, in one line, and leaves with status 1.
void AppTest::unknownPlatformPluginIsNamed()
{
    QFETCH(QString, qpaPlatform);
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    TestEnvironment home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.root());
    environment.insert("XDG_RUNTIME_DIR", home.runtimeDir());
    environment.remove("QT_QPA_PLATFORM");
    if (!qpaPlatform.isEmpty()) environment.insert("QT_QPA_PLATFORM", qpaPlatform);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLET_EXECUTABLE), arguments);
    const bool finished = process.waitForFinished(scaledWaitMs(20000));
    if (!finished) process.kill();
    QVERIFY(finished);
    const QString said = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString start = "quillet: Quillet cannot show its windows: " + named + "; the plugins there are: ";
    QVERIFY2(said.startsWith(start), qPrintable(said));
    const QStringList installed = said.trimmed().mid(start.size()).split(QStringLiteral(", "));
    QVERIFY2(installed.contains("xcb") && installed.contains("offscreen"), qPrintable(said));
    QCOMPARE(said.count(u'\n'), 1);
}

void AppTest::secondCopyForwardsUrlAndExits()
{
    TestEnvironment environment;
    AppProcess primary(environment);
    QVERIFY(primary.start());
    QTRY_COMPARE_WITH_TIMEOUT(primary.status(), QStringLiteral("Sign in to Quillet Cloud (Settings → Account)."),
                              60000);
    // Signed out, the welcome window offers sign-in and the overlay stays hidden.
    const auto window = [&primary](const QString &name) {
        const QJsonArray windows = primary.state().value("windows").toArray();
        for (const QJsonValue &window : windows)
            if (window.toObject().value("objectName").toString() == name) return window.toObject();
        return QJsonObject();
    };
    QTRY_VERIFY_WITH_TIMEOUT(window("quillet-welcome").value("visible").toBool(), 10000);
    QVERIFY(!window("quillet-main").isEmpty());
    QVERIFY(!window("quillet-main").value("visible").toBool());

    QProcess second;
    second.setProcessEnvironment(primary.processEnvironment());
    second.start(QStringLiteral(QUILLET_EXECUTABLE), {QStringLiteral("quillet://auth/callback?code=a&state=b")});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // No sign-in is waiting for that link, so the running copy says so.
    QTRY_COMPARE_WITH_TIMEOUT(primary.status(), QStringLiteral("Invalid sign-in callback from browser."), 10000);
    QCOMPARE(primary.process().state(), QProcess::Running);
}

void AppTest::startsPastAFileItCannotRead_data()
{
    QTest::addColumn<QString>("file"); // under the private home's folders: "config/…" or "data/…"
    QTest::addColumn<bool>("pipe");    // a named pipe, else a sparse file of 1 GB
    for (const bool pipe : {true, false}) {
        const QString what = pipe ? QStringLiteral("a named pipe") : QStringLiteral("1 GB");
        QTest::newRow(qPrintable("the settings file, " + what)) << "config/Quillet/defaults.json" << pipe;
        QTest::newRow(qPrintable("the library file, " + what)) << "data/Quillet/Knowledge/index.json" << pipe;
        QTest::newRow(qPrintable("the meeting types' files index, " + what))
            << "data/Quillet/ModeFiles/mode-files-index.json" << pipe;
    }
}

// A named pipe where a file read at start belongs held the start for good (its open waits for a writer), and a file
// of a gigabyte was read whole (seconds before the window, memory for all of it): the app starts without opening
// the one or reading the other, reaches its window, and says what it found where the settings file belongs.
void AppTest::startsPastAFileItCannotRead()
{
    QFETCH(QString, file);
    QFETCH(bool, pipe);
    TestEnvironment environment;
    const QString path =
        (file.startsWith("config/") ? environment.configHome() : environment.dataHome()) + file.mid(file.indexOf('/'));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const qint64 gigabyte = qint64(1) << 30;
    std::optional<NotAFile::Made> made;
    if (pipe) {
        made = NotAFile::make(QStringLiteral("named pipe"), path);
        QVERIFY(made);
    } else {
        QVERIFY(OversizedFiles::makeSparse(path, gigabyte));
    }
    NotAFile::PipeWatch watch(made ? made->pipe : QString());
    AppProcess app(environment);
    QVERIFY(app.start());
    QTRY_VERIFY_WITH_TIMEOUT(windowOf(app, "quillet-welcome").value("visible").toBool(), scaledWaitMs(60000));
    QCOMPARE(app.status(), AppProcess::signedOutStatus);
    QVERIFY(!watch.opened());
    // Far less than the file has been read by the whole start.
    const auto bytesRead = OversizedFiles::bytesRead(app.process().processId());
    QVERIFY(bytesRead);
    QVERIFY2(*bytesRead < gigabyte / 4, qPrintable(QString::number(*bytesRead)));
    const mode_t type = pipe ? mode_t(S_IFIFO) : mode_t(S_IFREG);
    if (file.startsWith("config/")) {
        const QStringList aside =
            QDir(QFileInfo(path).path()).entryList({"defaults.json.corrupt-*"}, QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        const QString kept = QFileInfo(path).path() + '/' + aside.first();
        QCOMPARE(NotAFile::typeAt(kept), type);
        if (!pipe) QCOMPARE(QFileInfo(kept).size(), gigabyte);
        const QString what =
            pipe ? " is a named pipe, not a file" : " is 1.0\u00A0GB, larger than the 16\u00A0MB it may be";
        QTRY_COMPARE_WITH_TIMEOUT(app.shownText("settingsFileNoticeText"),
                                  "Settings could not be read: " + path + what + ". It is kept as " + aside.first() +
                                      ", and Quillet starts from its defaults.",
                                  scaledWaitMs(10000));
        QVERIFY(app.grab("quillet-welcome", screenshotPath(pipe ? QStringLiteral("app-start-settings-file-a-named-pipe")
                                                                : QStringLiteral("app-start-settings-file-of-1-GB"))));
    } else {
        QCOMPARE(NotAFile::typeAt(path), type); // left as it is until the library changes
        if (!pipe) QCOMPARE(QFileInfo(path).size(), gigabyte);
    }
}

void AppTest::terminationSignalQuitsCleanly()
{
    TestEnvironment environment;
    AppProcess app(environment);
    QVERIFY(app.start());
    QTRY_VERIFY_WITH_TIMEOUT(!app.status().isEmpty(), 60000);
    ::kill(pid_t(app.process().processId()), SIGTERM);
    QVERIFY(app.process().waitForFinished(10000));
    QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.process().exitCode(), 0);

    // The socket of the copy that quit does not stop the next copy from becoming the running one.
    AppProcess next(environment);
    QVERIFY(next.start());
    QTRY_VERIFY_WITH_TIMEOUT(!next.status().isEmpty(), 60000);
}

void AppTest::signsInThroughTheBrowser_data()
{
    QTest::addColumn<QStringList>("clockArguments");
    QTest::newRow("usual launch") << QStringList();
    // A clock twenty times slower holds the launch's deferred step back for ten seconds, as a loaded machine
    // can: the sign-in finishes first, and the launch, which began signed out, has no stealth hint to give.
    QTest::newRow("sign-in before the launch settled") << QStringList{"--clock-rate", "0.05"};
}

void AppTest::signsInThroughTheBrowser()
{
    QFETCH(QStringList, clockArguments);
    // The desktop's own link opening (xdg-open) needs a real display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (scripts/test.sh provides one)");
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    QVERIFY(cloud.listen());
    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    QVERIFY(app.start(QStringList{"--cloud-url", cloud.baseUrl()} + clockArguments));
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), QStringLiteral("Sign in to Quillet Cloud (Settings → Account)."), 60000);

    // The sign-in button opens the page in the browser, the page sends the browser back to
    // quillet://auth/callback, a second copy hands that link over, and the code becomes tokens.
    QVERIFY(app.click("signInButton"));
    QTRY_COMPARE_WITH_TIMEOUT(app.status(),
                              QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter."), 60000);
    // The link's code, or the poll when it won the race, brought the tokens.
    QVERIFY(!cloud.requests("POST", "/v1/auth/mac/token").isEmpty() ||
            !cloud.requests("POST", "/v1/auth/mac/complete").isEmpty());
    QVERIFY(!cloud.requests("POST", "/v1/auth/device").isEmpty());
    // The launch's account check refreshes the status when it ends; the answer's status line comes after it.
    QVERIFY(launchSettled(cloud));
    QCOMPARE(app.status(), AppProcess::readyStatus);

    // A question typed into the panel is answered by the stand-in and streams into the chat.
    QVERIFY(app.type("questionField", "What is your greatest strength?"));
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), QStringLiteral("Ready — Quillet Cloud"), 20000);
    QCOMPARE(cloud.requests("POST", "/v1/assist").size(), 1);
    QVERIFY(!app.state().value("appState").toObject().value("lastAnswerText").toString().isEmpty());
    QVERIFY(app.invoke("auth.signOut")); // the shared secret service as it was found
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), QStringLiteral("Sign in to Quillet Cloud (Settings → Account)."), 20000);
}

void AppTest::quitDuringTokenRefreshKeepsTheSignIn()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (scripts/test.sh provides one)");
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    QVERIFY(cloud.listen());
    TestEnvironment environment;
    const auto launch = [&](AppProcess &app) {
        app.useDisplayAndTestBrowser();
        return app.start({"--cloud-url", cloud.baseUrl()});
    };
    {
        AppProcess first(environment);
        QVERIFY(launch(first));
        QVERIFY(first.signInThroughBrowser());
    }
    // The next launch refreshes its tokens; the answer is slow, and the user quits meanwhile.
    auto *account = cloud.findChild<devcloud::AccountState *>();
    QVERIFY(account);
    account->refreshAnswerDelayMs = 1500;
    cloud.clearRequests();
    {
        AppProcess second(environment);
        QVERIFY(launch(second));
        QTRY_VERIFY_WITH_TIMEOUT(!cloud.requests("POST", "/v1/auth/refresh").isEmpty(), 20000);
        second.process().terminate();
        // Waits with the event loop running: the stand-in in this process must still answer.
        QTRY_COMPARE_WITH_TIMEOUT(second.process().state(), QProcess::NotRunning, 20000);
        QCOMPARE(second.process().exitCode(), 0);
    }
    // The rotated token was stored before the app went: the third launch is still signed in.
    account->refreshAnswerDelayMs = 0;
    const qsizetype devicesBefore = cloud.requests("POST", "/v1/auth/device").size();
    AppProcess third(environment);
    QVERIFY(launch(third));
    QTRY_COMPARE_WITH_TIMEOUT(cloud.requests("POST", "/v1/auth/refresh").size(), 2, 20000);
    // The launch registers the device only once the refreshed tokens were taken; a refused token would have
    // signed the app out instead.
    QTRY_VERIFY_WITH_TIMEOUT(cloud.requests("POST", "/v1/auth/device").size() > devicesBefore, 20000);
    // Signed in: the stealth launch hint, or the ready line when the window's activation, which refreshes the
    // status after its own token check, came after the launch (the last write wins).
    const QStringList signedInLines{StealthPresence::statusHint(true, false), StealthPresence::statusHint(true, true),
                                    AppProcess::readyStatus};
    QTRY_VERIFY2_WITH_TIMEOUT(signedInLines.contains(third.status()), qPrintable(third.status()), 20000);
    QCOMPARE(cloud.requests("POST", "/v1/auth/refresh").size(), 2);
    QVERIFY(third.invoke("auth.signOut")); // the shared secret service as it was found
    QTRY_COMPARE_WITH_TIMEOUT(third.status(), AppProcess::signedOutStatus, 20000);
}

void AppTest::manualUpdateCheckKeepsTheOverlayAbove()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (scripts/test.sh provides one)");
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    auto *feed = cloud.findChild<devcloud::UpdateFeedState *>();
    QVERIFY(feed);
    QVERIFY(cloud.listen());
    TestEnvironment environment;
    AppProcess app(environment);
    app.useDisplayAndTestBrowser();
    QVERIFY(app.start({"--cloud-url", cloud.baseUrl()}));
    QVERIFY(app.signInThroughBrowser());
    // On failure the message names every window's state and the status line, so a rare miss shows its cause.
    QTRY_VERIFY2_WITH_TIMEOUT(
        windowOf(app, "quillet-main").value("visible").toBool() &&
            windowOf(app, "quillet-main").value("above").toBool(),
        qPrintable(app.status() + u'\n' + QJsonDocument(app.state().value("windows").toArray()).toJson()), 20000);
    const quint32 overlay = windowOf(app, "quillet-main").value("winId").toString().toUInt();
    const QJsonObject frame = windowOf(app, "quillet-main");
    OtherClientWindow other(QRect(frame.value("x").toInt() - 20, frame.value("y").toInt() - 20,
                                  frame.value("width").toInt() + 40, frame.value("height").toInt() + 40));
    QTRY_VERIFY_WITH_TIMEOUT(other.stackingOrder().contains(other.id()), 10000);

    // The stand-in announces this very version, then a newer one.
    for (const QString &announced : {QStringLiteral(QUILLET_VERSION), QStringLiteral("99.0.0")}) {
        feed->version = announced;
        const QString title = announced == QStringLiteral("99.0.0") ? QStringLiteral("Quillet 99.0.0 is available")
                                                                    : QStringLiteral("Quillet is up to date");
        QVERIFY(app.invoke("app.checkForUpdates")); // the tray's "Check for Updates…"
        QTRY_COMPARE_WITH_TIMEOUT(app.state().value("updates").toObject().value("promptTitle").toString(), title,
                                  20000);
        QVERIFY(app.state().value("updates").toObject().value("promptVisible").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!windowOf(app, "quillet-main").value("above").toBool(), 10000); // under the prompt
        // The prompt stays over the overlay, even when the overlay is raised.
        const quint32 prompt = windowOf(app, "quillet-update").value("winId").toString().toUInt();
        QVERIFY(prompt != 0);
        QTRY_VERIFY_WITH_TIMEOUT(other.stackingOrder().contains(prompt), 10000);
        QCOMPARE(QProcess::execute("xdotool", {"windowraise", QString::number(overlay)}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(other.stackingOrder().indexOf(prompt) > other.stackingOrder().indexOf(overlay), 10000);
        if (announced == QStringLiteral(QUILLET_VERSION)) {
            QVERIFY(app.grab("quillet-update", screenshotPath(QStringLiteral("app-update-up-to-date"))));
            // "Up to date" has one button, which Return presses.
            QCOMPARE(QProcess::execute("xdotool", {"windowactivate", "--sync", QString::number(prompt)}), 0);
            QCOMPARE(QProcess::execute("xdotool", {"key", "Return"}), 0);
        } else {
            QVERIFY(app.click("updateDismissButton"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!app.state().value("updates").toObject().value("promptVisible").toBool(), 10000);

        // Back at its level: the other client's window, raised again, stays under the overlay.
        QTRY_VERIFY_WITH_TIMEOUT(windowOf(app, "quillet-main").value("above").toBool(), 10000);
        other.raise();
        QTRY_VERIFY_WITH_TIMEOUT(other.stackingOrder().indexOf(overlay) > other.stackingOrder().indexOf(other.id()),
                                 10000);
    }
    QCOMPARE(cloud.requests("GET", "/updates/feed.json").size(), 3); // the launch's own check, then two

    QVERIFY(app.invoke("auth.signOut")); // the shared secret service as it was found
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::signedOutStatus, 20000);
}

void AppTest::launchWithoutSystemWideShortcutSaysSo()
{
    TestEnvironment environment;
    AppProcess app(environment);
    app.setEnvironment("DISPLAY", QString()); // no X server: Ctrl+Return can be observed only inside the app
    app.setEnvironment("QT_QPA_PLATFORM", "offscreen");
    QVERIFY(app.start());
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppDelegate::globalHotKeyHint, 60000);
}

// A sign-in link handed at launch that no sign-in waits for: its outcome stays on the line through the launch's
// own refreshes and hints, until signing in brings the next state.
void AppTest::launchLinkKeepsItsLine()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (scripts/test.sh provides one)");
    StandInLaunch launch;
    AppProcess &app = launch.app;
    QVERIFY(launch.start({"quillet://auth/callback?code=a&state=b"}));
    // The launch's deferred step has run (its account check, then its hints) once the health probe it starts
    // with has been answered.
    QTRY_VERIFY_WITH_TIMEOUT(app.state().value("auth").toObject().value("apiReachable").toBool(), scaledWaitMs(60000));
    QCOMPARE(app.status(), QStringLiteral("Invalid sign-in callback from browser."));
    // Signed out, the overlay and its line are hidden: the welcome window says it too.
    QTRY_COMPARE_WITH_TIMEOUT(app.shownText("signInError"), QStringLiteral("Invalid sign-in callback from browser."),
                              scaledWaitMs(10000));

    QVERIFY(app.click("signInButton"));
    QTRY_COMPARE_WITH_TIMEOUT(app.status(), AppProcess::readyStatus, scaledWaitMs(60000));
    QVERIFY(launch.signOut());
}

// Capture & Solve started while another application has the keyboard: its picker brings the app to the front,
// which refreshes the line on its own; the capture's line stays until the capture's next state.
void AppTest::captureLineOutlivesComingToTheFront()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (scripts/test.sh provides one)");
    StandInLaunch launch;
    AppProcess &app = launch.app;
    QVERIFY(launch.start());
    QVERIFY(app.signInThroughBrowser());
    QVERIFY(app.invoke("startMeeting"));
    const auto appState = [&app] { return app.state().value("appState").toObject(); };
    QTRY_VERIFY_WITH_TIMEOUT(appState().value("meetingMode").toBool(), scaledWaitMs(20000));

    OtherClientWindow other(QRect(100, 100, 400, 300));
    other.focus();
    QTRY_VERIFY_WITH_TIMEOUT(!app.state().value("active").toBool(), scaledWaitMs(10000));
    QVERIFY(app.invoke("startCaptureSolve"));
    QTRY_VERIFY_WITH_TIMEOUT(app.state().value("active").toBool(), scaledWaitMs(10000));
    QCOMPARE(appState().value("captureSolvePhase").toString(), "Capturing");
    QCOMPARE(app.status(), QString::fromUtf8("Drag over the question · Esc to cancel"));

    // Dismissed, the capture comes to rest, and so does its line.
    QVERIFY(app.invoke("captureSolveDismiss"));
    const QStringList resting{QString::fromUtf8("Listening…"), QStringLiteral("Ready")};
    QTRY_VERIFY2_WITH_TIMEOUT(resting.contains(app.status()), qPrintable(app.status()), scaledWaitMs(10000));
    QVERIFY(launch.signOut());
}

void AppTest::terminationInAMeetingEndsTheUsageSession()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("needs an X display (scripts/test.sh provides one)");
    devcloud::DevCloudServer cloud;
    devcloud::installStandardRoutes(cloud);
    QVERIFY(cloud.listen());
    TestEnvironment environment;
    const auto launch = [&](AppProcess &app) {
        app.useDisplayAndTestBrowser();
        return app.start({"--cloud-url", cloud.baseUrl()});
    };
    const auto marksReceived = [&cloud](const QString &kind) {
        QStringList sessions;
        for (const auto &batch : cloud.requests("POST", "/v1/usage/session-marks/batch"))
            for (const QJsonValue &mark : batch.json().toObject().value("marks").toArray())
                if (mark.toObject().value("kind").toString() == kind)
                    sessions << mark.toObject().value("session_id").toString();
        return sessions;
    };
    {
        AppProcess app(environment);
        QVERIFY(launch(app));
        QVERIFY(app.signInThroughBrowser());
        QVERIFY(app.invoke("startMeeting")); // a meeting starts
        // A refused start says why in the listening status.
        QTRY_VERIFY2_WITH_TIMEOUT(
            app.state().value("appState").toObject().value("meetingMode").toBool(),
            qPrintable(app.state().value("appState").toObject().value("meetingStatusMessage").toString()),
            scaledWaitMs(20000));
        QTRY_VERIFY_WITH_TIMEOUT(!marksReceived("start").isEmpty(), scaledWaitMs(20000));
        ::kill(pid_t(app.process().processId()), SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(app.process().state(), QProcess::NotRunning, scaledWaitMs(20000));
        QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process().exitCode(), 0);
    }

    // The liveness record says the run ended cleanly, and its session's end mark is kept or delivered.
    UserDefaults defaults(environment.configHome() + "/Quillet/defaults.json");
    const QJsonObject alive =
        QJsonDocument::fromJson(defaults.dataValue("usage_session_alive_v1").value_or("")).object();
    QCOMPARE(alive.value("cleanEnd"), QJsonValue(true));
    const QString session = alive.value("sessionID").toString();
    QStringList ended = marksReceived("end");
    for (const QJsonValue &mark :
         QJsonDocument::fromJson(defaults.dataValue("usage_session_mark_queue_v1").value_or("[]")).array())
        if (mark.toObject().value("kind").toString() == "end") ended << mark.toObject().value("session_id").toString();
    QVERIFY2(ended.contains(session), qPrintable(ended.join(", ") + " lacks " + session));

    // The next launch reports no recovery, and signs out: the shared secret service as it was found.
    const qsizetype startsBefore = marksReceived("start").size();
    AppProcess next(environment);
    QVERIFY(launch(next));
    QTRY_VERIFY_WITH_TIMEOUT(marksReceived("start").size() > startsBefore, scaledWaitMs(20000));
    QVERIFY(marksReceived("recovered").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(next.invoke("auth.signOut"), scaledWaitMs(20000));
    QTRY_COMPARE_WITH_TIMEOUT(next.status(), AppProcess::signedOutStatus, scaledWaitMs(20000));
}

QTEST_GUILESS_MAIN(AppTest)
#include "tst_app.moc"
