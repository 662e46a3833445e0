#include "screen/RegionPickerWindow.h"
#include "screen/RegionSelectionController.h"
#include "screen/ScreenCaptureService.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <QCoroTask>

using Kind = RegionSelectionResult::Kind;

namespace {

// Generous: other builds may load the machine while the window manager maps our windows.
constexpr int exposeTimeoutMs = 15000;

// Stands for whatever the user has on screen: a framed field of colour with some text.
class SampleWindow : public QRasterWindow {
public:
    explicit SampleWindow(QColor fill)
        : m_fill(fill)
    {
        setFlags(Qt::FramelessWindowHint);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), m_fill);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(26);
        painter.setFont(font);
        painter.drawText(QRect(QPoint(), size()), Qt::AlignCenter,
                         QStringLiteral("Two Sum: return indices\nof the two numbers"));
    }

private:
    QColor m_fill;
};

QList<QWindow *> pickerWindows()
{
    QList<QWindow *> found;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->objectName() == QLatin1String("regionPicker") && window->isVisible()) found.append(window);
    return found;
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

} // namespace

class ScreenUiTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { RegionSelectionController::cancelActive(); } // a failed test leaves no picker over the next
    void dragSelectsRegion();
    void pickerEndsWithoutRegion_data();
    void pickerEndsWithoutRegion();
    void newPickerCancelsOpenOne();
    void anotherApplicationTakingFocusCancels();
    void stillOfTheScreenWithoutCompositor();
    void captureTakesScreenPixels();
    void captureLeavesOwnWindowsOut();
    void captureOutsideDisplayFails();
};

void ScreenUiTest::dragSelectsRegion()
{
    SampleWindow sample(QColor(30, 90, 160));
    sample.setGeometry(120, 120, 640, 360);
    sample.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sample, exposeTimeoutMs));

    QCoro::Task<RegionSelectionResult> picking = RegionSelectionController::selectRegion();
    QVERIFY(RegionSelectionController::isActive());
    QTRY_COMPARE(pickerWindows().size(), QGuiApplication::screens().size());
    QWindow *picker = pickerWindows().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(picker, exposeTimeoutMs));
    QTRY_COMPARE(picker->geometry(), picker->screen()->geometry());
    const QPoint origin = picker->geometry().topLeft();

    QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(300, 250));
    QTest::mouseMove(picker, QPoint(200, 200));
    QTest::mouseMove(picker, QPoint(100, 100));
    QTest::qWait(150); // let the window system show the drawn rectangle
    const QImage shot = picker->screen()->grabWindow(0).toImage();
    QDir().mkpath(QDir::currentPath() + QStringLiteral("/screenshots"));
    QVERIFY(shot.save(QDir::currentPath() + QStringLiteral("/screenshots/region-picker.png")));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(100, 100));

    const RegionSelectionResult result = QCoro::waitFor(picking);
    QCOMPARE(result.kind, Kind::region);
    QCOMPARE(result.screen.data(), picker->screen());
    QCOMPARE(result.rect, QRect(origin + QPoint(100, 100), QSize(200, 150)));
    QVERIFY(!RegionSelectionController::isActive());
    QTRY_VERIFY(pickerWindows().isEmpty());
}

void ScreenUiTest::pickerEndsWithoutRegion_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("escape") << "escape" << Kind::cancelled;
    QTest::newRow("right click") << "right click" << Kind::cancelled;
    QTest::newRow("click") << "click" << Kind::click;
    QTest::newRow("short drag") << "short drag" << Kind::click;
}

void ScreenUiTest::pickerEndsWithoutRegion()
{
    QFETCH(QString, gesture);
    QFETCH(Kind, kind);
    QCoro::Task<RegionSelectionResult> picking = RegionSelectionController::selectRegion();
    QTRY_VERIFY(!pickerWindows().isEmpty());
    QWindow *picker = pickerWindows().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(picker, exposeTimeoutMs));
    if (gesture == QLatin1String("escape")) {
        QTest::keyClick(picker, Qt::Key_Escape);
    } else if (gesture == QLatin1String("right click")) {
        QTest::mouseClick(picker, Qt::RightButton, {}, QPoint(40, 40));
    } else if (gesture == QLatin1String("click")) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(40, 40));
    } else {
        QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseMove(picker, QPoint(45, 35));
        QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(45, 35));
    }
    const RegionSelectionResult result = QCoro::waitFor(picking);
    QCOMPARE(result.kind, kind);
    QVERIFY(result.rect.isNull());
    QVERIFY(!result.screen);
    QTRY_VERIFY(pickerWindows().isEmpty());
}

void ScreenUiTest::newPickerCancelsOpenOne()
{
    QCoro::Task<RegionSelectionResult> first = RegionSelectionController::selectRegion();
    QCoro::Task<RegionSelectionResult> second = RegionSelectionController::selectRegion();
    QCOMPARE(QCoro::waitFor(first).kind, Kind::cancelled);
    QVERIFY(RegionSelectionController::isActive());
    QTRY_COMPARE(pickerWindows().size(), QGuiApplication::screens().size());

    RegionSelectionController::cancelActive();
    QVERIFY(!RegionSelectionController::isActive());
    QCOMPARE(QCoro::waitFor(second).kind, Kind::cancelled);
    QTRY_VERIFY(pickerWindows().isEmpty());
    RegionSelectionController::cancelActive(); // nothing open: nothing happens
}

void ScreenUiTest::anotherApplicationTakingFocusCancels()
{
    QCoro::Task<RegionSelectionResult> picking = RegionSelectionController::selectRegion();
    QTRY_VERIFY(!pickerWindows().isEmpty());
    QVERIFY(QTest::qWaitForWindowExposed(pickerWindows().constFirst()));
    QTRY_COMPARE(QGuiApplication::focusWindow(), pickerWindows().constFirst());

    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-center"), QStringLiteral("another application")});
    QVERIFY(other.waitForStarted()); // the window manager gives the new window the focus
    QTRY_VERIFY(!RegionSelectionController::isActive());
    QCOMPARE(QCoro::waitFor(picking).kind, Kind::cancelled);
    other.kill();
    other.waitForFinished();
}

void ScreenUiTest::stillOfTheScreenWithoutCompositor()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap still(screen->geometry().size());
    still.fill(QColor(0, 200, 0));
    RegionPickerWindow layer(screen, still);
    layer.showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&layer, exposeTimeoutMs));
    layer.setSelection(QRect(100, 100, 200, 100));
    QTest::qWait(150);
    const QImage shown = screen->grabWindow(0).toImage();
    const QRgb inside = shown.pixel(150, 150);
    const QRgb outside = shown.pixel(50, 50);
    QCOMPARE(qGreen(inside), 200);                          // the selection shows the still as it is
    QVERIFY(qGreen(outside) > 90 && qGreen(outside) < 140); // the rest dimmed
    QCOMPARE(qRed(outside), 0);
}

void ScreenUiTest::captureTakesScreenPixels()
{
    SampleWindow red(Qt::red);
    red.setGeometry(200, 200, 300, 200);
    red.show();
    QVERIFY(QTest::qWaitForWindowExposed(&red, exposeTimeoutMs));
    QTest::qWait(150);
    const QPoint corner = red.mapToGlobal(QPoint(0, 0));
    QScreen *screen = red.screen();

    // A caller whose windows are not on screen hides nothing.
    ScreenCaptureService service([] { return std::function<void()>(); });
    const auto image = QCoro::waitFor(service.captureRegion(QRect(corner + QPoint(10, 10), QSize(60, 40)),
                                                            ScreenCaptureService::DisplayGeometry::of(*screen)));
    QVERIFY(image.has_value());
    QCOMPARE(image->size(), QSize(60, 40) * screen->devicePixelRatio());
    QVERIFY(isRed(image->pixel(5, 5)));
    QVERIFY(isRed(image->pixel(55, 35)));
}

void ScreenUiTest::captureLeavesOwnWindowsOut()
{
    SampleWindow red(Qt::red);
    red.setGeometry(200, 200, 300, 200);
    red.show();
    QVERIFY(QTest::qWaitForWindowExposed(&red, exposeTimeoutMs));
    QTest::qWait(150);
    const QPoint corner = red.mapToGlobal(QPoint(0, 0));
    SampleWindow minimised(Qt::blue);
    minimised.setGeometry(600, 200, 200, 100);
    minimised.showMinimized();
    QTRY_VERIFY(minimised.windowStates().testFlag(Qt::WindowMinimized));

    ScreenCaptureService service; // hides every visible window of this process around the grab
    const auto image = QCoro::waitFor(service.captureRegion(QRect(corner + QPoint(10, 10), QSize(60, 40)),
                                                            ScreenCaptureService::DisplayGeometry::of(*red.screen())));
    QVERIFY(image.has_value());
    QVERIFY(!isRed(image->pixel(5, 5)));
    QVERIFY(!isRed(image->pixel(30, 20)));
    QVERIFY(red.isVisible()); // shown again after the grab
    QTest::qWait(100);
    QVERIFY(minimised.windowStates().testFlag(Qt::WindowMinimized)); // left as it was
}

void ScreenUiTest::captureOutsideDisplayFails()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ScreenCaptureService service([] { return std::function<void()>(); });
    const QRect beyond(screen->geometry().right() + 100, 0, 50, 50);
    const auto image =
        QCoro::waitFor(service.captureRegion(beyond, ScreenCaptureService::DisplayGeometry::of(*screen)));
    QVERIFY(!image);
    QCOMPARE(image.error().kind, ScreenCaptureError::Kind::noImage);
    QCOMPARE(image.error().description(), "Could not capture display");

    ScreenCaptureService::DisplayGeometry gone{QStringLiteral("no such screen"), QRect(-5000, 0, 100, 100), 1.0};
    const auto missing = QCoro::waitFor(service.captureRegion(QRect(-4990, 10, 20, 20), gone));
    QVERIFY(!missing);
    QCOMPARE(missing.error().kind, ScreenCaptureError::Kind::noImage);
}

QTEST_MAIN(ScreenUiTest)
#include "tst_screen_ui.moc"
