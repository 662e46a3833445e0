/*
 * Checks screenshots, region picks and page opening against fake portals on the session bus. A
 * fake must be published before the client calls it. A scripted call returns a request path at
 * once, and its outcome follows as a Response signal from the event loop. Fakes and clients share
 * one thread, so the tests have to keep that loop turning, with QCoro::waitFor() or the QTRY
 * macros, until the answer is in. The screenshot fakes take the desktop portal's own bus name, so
 * their tests are skipped where a real portal holds it.
 */
#include "FakeXdgOpen.h"
#include "platform/BrowserLauncher.h"
#include "platform/ScreenshotPortal.h"
#include "screen/PortalRegionCapture.h"
#include "support/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The request object path a portal names for a call: the caller's unique name and its handle token.
QString requestPathOf(const QDBusMessage &call, const QVariantMap &options)
{
    // A caller :1.42 with the token t gives .../request/1_42/t. The colon and the dot have to go,
    // since an object path allows neither.
    QString sender = call.service().mid(1);
    sender.replace('.', '_');
    return ScreenshotPortal::objectPath + "/request/" + sender + "/" + options.value("handle_token").toString();
}

// Answered after the reply, as a portal does once the user has chosen.
void respondSoon(QDBusConnection bus, QObject *context, const QString &path, uint code, const QVariantMap &results)
{
    // The zero timer fires once the calling slot has returned, so the reply with the path goes out
    // before the signal. Everything is captured by value because the slot's arguments are gone by
    // then. If the context dies first, nothing is sent.
    QTimer::singleShot(0, context, [bus, path, code, results]() mutable {
        QDBusMessage response = QDBusMessage::createSignal(path, requestInterface, QStringLiteral("Response"));
        // The order and types make up the signal's signature, a uint and then a string-to-variant
        // map; a receiver connected for that signature would miss any other.
        response << code << results;
        bus.send(response);
    });
}

// The request object a portal puts on the bus for one call; records whether the caller closed it.
class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    // Stays true once set: one FakePortal uses the same request object for all its calls.
    bool closed = false;
public slots:
    void Close() { closed = true; }
};

// A desktop portal that runs without a screenshot service: it offers another of the portal interfaces.
class PortalWithoutScreenshots : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // A named connection has a unique name of its own on the bus, so the fake looks like another
    // process to the client. Asking for the same connection name again would return the existing
    // connection, so one instance may live at a time.
    PortalWithoutScreenshots()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-settings-portal")))
    {
    }
    ~PortalWithoutScreenshots() override
    {
        // The name is given up explicitly because m_bus still holds the connection during
        // disconnectFromBus(). The next test can then claim it at once.
        m_bus.unregisterService(ScreenshotPortal::serviceName);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-settings-portal"));
    }
    bool publish()
    {
        // The object comes before the name, so whoever sees the name finds the object behind it.
        // The result is false when another connection already owns the name.
        return m_bus.registerObject(ScreenshotPortal::objectPath, this, QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(ScreenshotPortal::serviceName);
    }

public slots:
    // The object exports this under the Settings interface alone, so a Screenshot call gets a
    // D-Bus error in place of a request path.
    uint version() { return 1; }

private:
    QDBusConnection m_bus;
};

// A screenshot portal on its own bus connection, answering each call as the test scripts it.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    // With never, the call returns a path but no Response follows, so the request stays open until
    // the client closes it. With onAnotherPath, the answer is a success sent on a path that the
    // client could not work out beforehand.
    enum class Answer { file, userCancels, fails, never, onAnotherPath };

    Answer answer = Answer::file;
    QString fileUri;
    // Also shows that a call has arrived: the client sends at least a handle token, so tests wait
    // for this to be non-empty.
    QVariantMap lastOptions;
    QString lastParent;
    FakeRequest request;

    FakePortal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")))
    {
    }
    ~FakePortal() override
    {
        m_bus.unregisterService(ScreenshotPortal::serviceName);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    bool publish()
    {
        return m_bus.registerObject(ScreenshotPortal::objectPath, this, QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(ScreenshotPortal::serviceName);
    }

public slots:
    QDBusObjectPath Screenshot(const QString &parent, const QVariantMap &options)
    {
        lastParent = parent;
        lastOptions = options;
        // message() is valid only while the D-Bus call is being handled, so the path is worked out
        // here and passed on as a string.
        QString path = requestPathOf(message(), options);
        // A client that listened only on the path made from its own token would wait forever here;
        // it has to follow the returned one.
        if (answer == Answer::onAnotherPath) path = ScreenshotPortal::objectPath + "/request/elsewhere/1";
        // Done before the reply, so the client can call Close() as soon as it knows the path.
        m_bus.registerObject(path, &request, QDBusConnection::ExportAllSlots);
        if (answer != Answer::never) {
            // The portal's response codes: 0 for success, 1 for cancelled by the user, 2 for any
            // other end. So userCancels sends 1 with an empty uri, and onAnotherPath sends 0 with
            // the file.
            const uint code = answer == Answer::userCancels ? 1 : answer == Answer::fails ? 2 : 0;
            respondSoon(m_bus, this, path, code, {{QStringLiteral("uri"), code == 0 ? fileUri : QString()}});
        }
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

// The portal's OpenURI under a bus name of this test process, so that no other test, nor an app one runs,
// takes it for the desktop's. It answers `code`: 0 when something took the page, 2 when nothing did.
class FakeOpenUriPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    // The p is needed because no part of a well-known bus name may begin with a digit: process
    // 4711 gets ...OpenUriPortal.p4711.
    const QString service =
        QStringLiteral("com.quillet.test.OpenUriPortal.p%1").arg(QCoreApplication::applicationPid());
    uint code = 0;
    QStringList opened;

    FakeOpenUriPortal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-openuri-portal")))
    {
    }
    ~FakeOpenUriPortal() override
    {
        m_bus.unregisterService(service);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-openuri-portal"));
    }
    bool publish()
    {
        return m_bus.registerObject(ScreenshotPortal::objectPath, this, QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(service);
    }

public slots:
    QDBusObjectPath OpenURI(const QString &, const QString &uri, const QVariantMap &options)
    {
        // Recorded whatever the code will be, so a test can tell a refused page from one that was
        // never asked for.
        opened << uri;
        const QString path = requestPathOf(message(), options);
        respondSoon(m_bus, this, path, code, {});
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

} // namespace

class ScreenshotPortalTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void outcomes_data();
    void outcomes();
    void cancelClosesTheRequest();
    void noPortalOnTheBus();
    void pickGivesThePortalsPicture();
    void cancelledPickGivesNoRegion();
    void portalWithoutScreenshotServiceIsNamed();
    void pageOpensThroughThePortalWherePresent_data();
    void pageOpensThroughThePortalWherePresent();

private:
    // Removed with the test object, so the picture lasts through all tests.
    QTemporaryDir m_files;
    QString m_pictureUri;
};

void ScreenshotPortalTest::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected()) QSKIP("needs a session bus (scripts/lib/test-session.sh)");
    // pickGivesThePortalsPicture() expects this very size and colour. PNG is lossless, so the red
    // comes back exactly. It is saved here because outcomes_data() already needs its address.
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_files.filePath("shot.png")));
    m_pictureUri = QUrl::fromLocalFile(m_files.filePath("shot.png")).toString();
}

// The fakes stand in for the desktop's portal under its own name, which a real portal (started on demand by an
// app another test ran) may hold; the OpenURI fake has a name of its own.
void ScreenshotPortalTest::init()
{
    if (QByteArray(QTest::currentTestFunction()) == "pageOpensThroughThePortalWherePresent") return;
    // Runs before each data row, so a portal started midway skips the rows after it; without this
    // check, publish() would fail in them.
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(ScreenshotPortal::serviceName))
        QSKIP("a real portal owns the name on this bus");
}

void ScreenshotPortalTest::outcomes_data()
{
    QTest::addColumn<FakePortal::Answer>("answer");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<int>("error"); // -1: the file
    QTest::newRow("a file") << FakePortal::Answer::file << m_pictureUri << -1;
    QTest::newRow("answered on the path the portal names") << FakePortal::Answer::onAnotherPath << m_pictureUri << -1;
    QTest::newRow("the user cancels") << FakePortal::Answer::userCancels << QString()
                                      << int(ScreenshotPortal::Error::Kind::cancelled);
    QTest::newRow("the portal fails") << FakePortal::Answer::fails << QString()
                                      << int(ScreenshotPortal::Error::Kind::failed);
    // The portal reports success with code 0 here; it is the client that turns down an address
    // which is not a local file.
    QTest::newRow("not a local file") << FakePortal::Answer::file << "https://example.com/shot.png"
                                      << int(ScreenshotPortal::Error::Kind::failed);
}

void ScreenshotPortalTest::outcomes()
{
    QFETCH(FakePortal::Answer, answer);
    QFETCH(QString, uri);
    QFETCH(int, error);
    FakePortal portal;
    portal.answer = answer;
    portal.fileUri = uri;
    QVERIFY(portal.publish());
    ScreenshotPortal client;
    QVERIFY(client.isAvailable());

    // Runs an event loop until the task is done; the fake in this thread gets the call and sends
    // its answer from that loop.
    const auto result = QCoro::waitFor(client.interactiveScreenshot());
    QCOMPARE(portal.lastOptions.value("interactive").toBool(), true);
    QVERIFY(!portal.lastOptions.value("handle_token").toString().isEmpty());
    if (error < 0) {
        QVERIFY(result.has_value());
        QCOMPARE(result->toString(), uri);
    } else {
        QVERIFY(!result.has_value());
        QCOMPARE(int(result.error().kind), error);
    }
}

void ScreenshotPortalTest::cancelClosesTheRequest()
{
    FakePortal portal;
    portal.answer = FakePortal::Answer::never;
    QVERIFY(portal.publish());
    ScreenshotPortal client;
    CancelToken token;
    auto pending = client.interactiveScreenshot(token);
    // Cancelling before the call has reached the fake would leave no open request to close.
    QTRY_VERIFY(!portal.lastOptions.isEmpty()); // the desktop's picker is up
    token.cancel();
    const auto result = QCoro::waitFor(pending);
    QVERIFY(!result.has_value());
    QCOMPARE(result.error().kind, ScreenshotPortal::Error::Kind::cancelled);
    // Close() is a bus call of its own and may arrive after the client has its result, so it is
    // waited for.
    QTRY_VERIFY(portal.request.closed);
}

void ScreenshotPortalTest::noPortalOnTheBus()
{
    ScreenshotPortal client;
    // init() has ruled out a running portal, but the bus could still start one on the first call.
    const QStringList activatable =
        QDBusReply<QStringList>(QDBusConnection::sessionBus().interface()->call("ListActivatableNames")).value();
    if (activatable.contains(ScreenshotPortal::serviceName)) QSKIP("the bus can start a real portal");
    QVERIFY(!client.isAvailable());
    QCOMPARE(PortalRegionCapture(client, {}).unavailability()->kind, ScreenCaptureError::Kind::permission);
    const auto result = QCoro::waitFor(client.interactiveScreenshot());
    QVERIFY(!result.has_value());
    // With no owner of the name the kind is failed; unavailable is kept for a portal that answers
    // but lacks the interface.
    QCOMPARE(result.error().kind, ScreenshotPortal::Error::Kind::failed);
}

void ScreenshotPortalTest::pickGivesThePortalsPicture()
{
    FakePortal portal;
    portal.fileUri = m_pictureUri;
    QVERIFY(portal.publish());
    int hidden = 0;
    int restored = 0;
    // The callback hides the windows and returns the function that brings them back, so one pick
    // must leave the counts at 1 and 1. Both lambdas refer to the locals above, which must outlive
    // the capture.
    PortalRegionCapture capture(ScreenshotPortal(), [&] {
        ++hidden;
        return std::function<void()>([&] { ++restored; });
    });
    QVERIFY(!capture.unavailability());

    const RegionSelectionResult picked = QCoro::waitFor(capture.selectRegion());
    QCOMPARE(picked.kind, RegionSelectionResult::Kind::region);
    // The portal delivers a file and no word about its screen, so the primary screen is reported.
    QCOMPARE(picked.screen.data(), QGuiApplication::primaryScreen());
    QCOMPARE(std::pair(hidden, restored), std::pair(1, 1)); // our windows were off the screen meanwhile
    const auto picture = capture.takePicture();
    QVERIFY(picture.has_value());
    QCOMPARE(picture->size(), QSize(64, 32));
    QCOMPARE(picture->pixelColor(5, 5), QColor(Qt::red));
    QCOMPARE(capture.takePicture().error().kind, ScreenCaptureError::Kind::noImage); // taken once

    // A file that is not a picture: the pick goes on, its capture fails.
    portal.fileUri = QUrl::fromLocalFile(m_files.filePath("missing.png")).toString();
    QCOMPARE(QCoro::waitFor(capture.selectRegion()).kind, RegionSelectionResult::Kind::region);
    QCOMPARE(capture.takePicture().error().kind, ScreenCaptureError::Kind::noImage);
}

// The portal answers, but has no screenshot service: the capture says which service is missing, which no retry
// can mend.
void ScreenshotPortalTest::portalWithoutScreenshotServiceIsNamed()
{
    PortalWithoutScreenshots portal;
    QVERIFY(portal.publish());
    // The temporary client lives to the end of this statement, by which time waitFor() has the
    // result. A task kept for later would outlive its client.
    const auto result = QCoro::waitFor(ScreenshotPortal().interactiveScreenshot());
    QVERIFY(!result.has_value());
    QCOMPARE(result.error().kind, ScreenshotPortal::Error::Kind::unavailable);
    // The pick itself still ends as a region; the missing service shows up when the picture is
    // taken, as with a file that cannot be read.
    PortalRegionCapture capture(ScreenshotPortal(), {});
    QCOMPARE(QCoro::waitFor(capture.selectRegion()).kind, RegionSelectionResult::Kind::region);
    QCOMPARE(capture.takePicture().error().kind, ScreenCaptureError::Kind::noScreenshotService);
}

void ScreenshotPortalTest::cancelledPickGivesNoRegion()
{
    FakePortal portal;
    portal.answer = FakePortal::Answer::userCancels;
    QVERIFY(portal.publish());
    PortalRegionCapture capture(ScreenshotPortal(), {});
    QCOMPARE(QCoro::waitFor(capture.selectRegion()).kind, RegionSelectionResult::Kind::cancelled);

    // The app dismisses Capture & Solve while the desktop's picker is up; a newer pick does the same.
    portal.answer = FakePortal::Answer::never;
    auto first = capture.selectRegion();
    QTRY_VERIFY(!portal.lastOptions.isEmpty());
    // Emptied so that the next wait sees the second call and is not satisfied by the options of
    // the first.
    portal.lastOptions.clear();
    // Starting a second pick cancels the first, whose task must still finish or its waiter would
    // hang.
    auto second = capture.selectRegion();
    QCOMPARE(QCoro::waitFor(first).kind, RegionSelectionResult::Kind::cancelled);
    QTRY_VERIFY(!portal.lastOptions.isEmpty());
    // Acts on the pick now pending, the second; the first has already ended.
    capture.cancel();
    QCOMPARE(QCoro::waitFor(second).kind, RegionSelectionResult::Kind::cancelled);
}

// The main with a GUI application, since primaryScreen() needs one.
QTEST_MAIN(ScreenshotPortalTest)
#include "tst_screenshot_portal.moc"

void ScreenshotPortalTest::pageOpensThroughThePortalWherePresent_data()
{
    QTest::addColumn<bool>("portal");
    QTest::addColumn<uint>("code");   // the portal's answer
    QTest::addColumn<int>("outcome"); // a BrowserOpenOutcome, or -1 for a failure
    QTest::addColumn<bool>("byXdgOpen");
    // The outcome goes into the table as an int so that -1 can stand for a failure, which has no
    // BrowserOpenOutcome.
    const int opened = int(BrowserOpenOutcome::opened);
    // QTest checks each value against the type of its column, so the code has to be written 0u; a
    // plain 0 is an int and would stop the test.
    QTest::newRow("the portal opens it") << true << 0u << opened << false;
    QTest::newRow("the user dismisses the app chooser") << true << 1u << int(BrowserOpenOutcome::cancelled) << false;
    // A portal that answers with a failure has still answered: the page counts as not opened, and
    // xdg-open is not tried as a second way.
    QTest::newRow("the portal finds nothing to open it") << true << 2u << -1 << false;
    QTest::newRow("no portal: xdg-open") << false << 0u << opened << true;
}

// The portal's answer is the outcome, and xdg-open is left alone; only a session without a portal runs it.
void ScreenshotPortalTest::pageOpensThroughThePortalWherePresent()
{
    QFETCH(bool, portal);
    QFETCH(uint, code);
    QFETCH(int, outcome);
    QFETCH(bool, byXdgOpen);
    FakeXdgOpen xdgOpen(0);
    FakeOpenUriPortal openUri;
    openUri.code = code;
    // Left unpublished, the fake's name has no owner, which is how the launcher meets a session
    // without a portal.
    if (portal) QVERIFY(openUri.publish());
    DesktopBrowserLauncher browser(Clock::system(), QDBusConnection::sessionBus(), openUri.service);

    // The query and the fragment are there to show that the address arrives whole, by either way.
    const QUrl page(QStringLiteral("https://quillet.test/help?a=b#screen-capture"));
    QObject context;
    // Two layers: the optional is empty until the callback has run, and the result inside holds an
    // outcome or an error. Hence the double dereference below.
    std::optional<BrowserOpenResult> result;
    browser.open(page, &context, [&result](const BrowserOpenResult &opened) { result = opened; });
    QTRY_VERIFY(result);
    QCOMPARE(result->has_value() ? int(**result) : -1, outcome);
    // The error text must end with the address, so that a user can still open the page by hand.
    if (outcome < 0) QVERIFY(result->error().description().endsWith(" " + page.toString()));
    // Comparing whole lists also catches a page that was asked for twice.
    QCOMPARE(openUri.opened, portal ? QStringList{page.toString()} : QStringList());
    QCOMPARE(xdgOpen.opened(), byXdgOpen ? QStringList{page.toString()} : QStringList());
}
