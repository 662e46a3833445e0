/*
 * Drives the region picker and the screen capture service on a real display and judges them by
 * grabbed pixels, window lists and coroutine results. Most picker tests start a selection, keep
 * the returned task, send mouse or key events to a picker window and only then wait for the task,
 * because it finishes only once the picker ends. The open selection is shared by the whole process
 * through static calls, so it is cancelled after each test. Several tests first put up a plain
 * coloured window and poll until the screen shows it. A window manager and the xmessage program
 * must be available.
 */
#include "TestEnvironment.h"

#include "screen/RegionPickerWindow.h"
#include "screen/RegionSelectionController.h"
#include "screen/ScreenCaptureService.h"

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
// A loaded machine can take seconds to draw and grab a frame; the waits end as soon as it shows.
constexpr int frameWaitMs = 30000;

// Stands for whatever the user has on screen: a framed field of colour with some text.
class SampleWindow : public QRasterWindow {
public:
    explicit SampleWindow(QColor fill)
        : m_fill(fill)
    {
        // Without a frame the fill starts at the window's own corner, so a point counted from
        // there never lands on a title bar.
        setFlags(Qt::FramelessWindowHint);
    }

protected:
    // The text is centred, two lines of 26 pixel type, so the area near the corners stays plain
    // fill. In a 300 by 200 window it takes roughly the middle third of the height, clear of the
    // top left area the capture tests sample.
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

// Lists the picker windows on screen right now. The visibility check matters because
// topLevelWindows() also returns hidden windows. The result is a snapshot of pointers it does not
// own, so callers that wait for a change call it again.
QList<QWindow *> pickerWindows()
{
    QList<QWindow *> found;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->objectName() == QLatin1String("regionPicker") && window->isVisible()) found.append(window);
    return found;
}

// Tests a range instead of an exact colour. White text fails too, since its green and blue are far
// above 60.
bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// What the screen shows at a global point.
QRgb screenPixel(QScreen &screen, QPoint global)
{
    // The grab counts from the screen's own corner: on a screen whose left edge is at 1920, global
    // x 2130 becomes 210.
    const QPoint local = global - screen.geometry().topLeft();
    return screen.grabWindow(0, local.x(), local.y(), 1, 1).toImage().pixel(0, 0);
}

} // namespace

// Qt Test runs the private slots as tests in declaration order. A slot ending in _data fills the
// table for the slot it is named after, and cleanup() runs after each test or table row.
class ScreenUiTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { RegionSelectionController::cancelActive(); } // a failed test leaves no picker over the next
    void dragSelectsRegion();
    void hintShowsUntilADragStarts();
    void frontmostWindowTitleNamesOtherApplications();
    void pickerEndsWithoutRegion_data();
    void pickerEndsWithoutRegion();
    void newPickerCancelsOpenOne();
    void anotherApplicationTakingFocusCancels();
    void stillOfTheScreenWithoutCompositor();
    void captureTakesScreenPixels();
    void captureLeavesOwnWindowsOut();
    void captureOutsideDisplayFails();
};

// Drags up and to the left, so that the result has to be turned into a rectangle with a top left
// corner and a positive size. The screen is also photographed in mid-drag.
void ScreenUiTest::dragSelectsRegion()
{
    const QColor backdrop(30, 90, 160);
    SampleWindow sample(backdrop);
    sample.showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&sample, exposeTimeoutMs));
    QScreen *primary = QGuiApplication::primaryScreen();
    // Takes points local to the primary screen, which is why the later check through it is skipped
    // when the picker under test sits on another screen.
    const auto shownAt = [primary](QPoint local) {
        return QColor(primary->grabWindow(0, local.x(), local.y(), 1, 1).toImage().pixel(0, 0));
    };
    // An exposed window may not have reached the screen yet, so the pixel itself is polled before
    // the picker covers it.
    QTRY_COMPARE_WITH_TIMEOUT(shownAt(QPoint(200, 200)), backdrop, frameWaitMs);

    // The selection is already active when this call returns, without being awaited. Waiting here
    // would block, since the drag that ends it has not been sent yet.
    QCoro::Task<RegionSelectionResult> picking = RegionSelectionController::selectRegion();
    QVERIFY(RegionSelectionController::isActive());
    // One picker window is expected for each screen, and they may appear a little after the call.
    QTRY_COMPARE(pickerWindows().size(), QGuiApplication::screens().size());
    QWindow *picker = pickerWindows().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(picker, exposeTimeoutMs));
    // The window manager may still resize the window after it is exposed. Positions in the events
    // below match screen positions only once the window covers its screen.
    QTRY_COMPARE(picker->geometry(), picker->screen()->geometry());
    const QPoint origin = picker->geometry().topLeft();

    QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(300, 250));
    // The finished selection spans x 100 to 299 and y 100 to 249, so the point (200, 200) sampled
    // below lies inside it.
    QTest::mouseMove(picker, QPoint(200, 200));
    QTest::mouseMove(picker, QPoint(100, 100));
    // The selection shows the screen undimmed.
    if (picker->screen() == primary) QTRY_COMPARE_WITH_TIMEOUT(shownAt(QPoint(200, 200)), backdrop, frameWaitMs);
    // Grabbed while the button is still down, because the release ends the picker.
    const QImage shot = picker->screen()->grabWindow(0).toImage();
    QVERIFY(shot.save(screenshotPath(QStringLiteral("region-picker"))));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(100, 100));

    // Runs the event loop until the task is finished, so the release just sent can be handled.
    const RegionSelectionResult result = QCoro::waitFor(picking);
    QCOMPARE(result.kind, Kind::region);
    QCOMPARE(result.screen.data(), picker->screen());
    // The rectangle is in global coordinates: the local corner (100, 100) moved by the screen's
    // origin, with size 300 - 100 by 250 - 100.
    QCOMPARE(result.rect, QRect(origin + QPoint(100, 100), QSize(200, 150)));
    QVERIFY(!RegionSelectionController::isActive());
    // Polled, as the windows may go away slightly after the selection has stopped being active.
    QTRY_VERIFY(pickerWindows().isEmpty());
}

// Works out the colours and the outline the hint should have and compares them with grabbed
// pixels, then starts a drag and samples the hint's place again.
void ScreenUiTest::hintShowsUntilADragStarts()
{
    const QColor backdrop(30, 90, 160);
    SampleWindow sample(backdrop);
    sample.showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&sample, exposeTimeoutMs));
    // The screen the sample landed on is used throughout, since the expected colours hold only
    // where the sample lies under the picker.
    QScreen *screen = sample.screen();
    const QPoint corner = screen->geometry().topLeft();
    // Positions index the grabbed image directly, which relies on one image pixel per screen unit.
    const auto pixelAt = [screen](QPoint local) { return QColor(screen->grabWindow(0).toImage().pixel(local)); };
    QTRY_COMPARE_WITH_TIMEOUT(pixelAt(QPoint(10, 69)), backdrop,
                              frameWaitMs); // the screen shows the sample before the picker opens

    QCoro::Task<RegionSelectionResult> picking = RegionSelectionController::selectRegion();
    QWindow *picker = nullptr;
    // The condition also stores the window it finds, so the pointer is set once the wait succeeds.
    // A null result keeps the wait going.
    QTRY_VERIFY((picker = [&]() -> QWindow * {
        for (QWindow *window : pickerWindows())
            if (window->screen() == screen) return window;
        return nullptr;
    }()));
    QVERIFY(QTest::qWaitForWindowExposed(picker, exposeTimeoutMs));
    QCOMPARE(picker->cursor().shape(), Qt::ArrowCursor);

    // Dimmed by black at 0.28 everywhere; the pill (black at 0.72) sits centred with its lower edge 72
    // pixels below the top, so 3 pixels above that edge, in its padding, lies inside it.
    const auto dimmed = [](QColor c, double alpha) {
        // Black laid over a colour scales each channel by 1 - alpha, cut to a whole number: (30,
        // 90, 160) at 0.28 gives (21, 64, 115), and 0.72 on top of that gives (5, 17, 32).
        return QColor(int(c.red() * (1 - alpha)), int(c.green() * (1 - alpha)), int(c.blue() * (1 - alpha)));
    };
    const auto near = [](QColor a, QColor b) {
        // Three steps per channel absorb rounding differences, which add up when two layers are
        // blended.
        return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
    };
    const QPoint inPill(screen->geometry().width() / 2, 69);
    // This point has the same height as the one in the pill but lies near the left edge, so it
    // shows the plain dimming. Its colour also proves that the picker has been drawn.
    QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(QPoint(10, 69)), dimmed(backdrop, 0.28)), frameWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(inPill), dimmed(dimmed(backdrop, 0.28), 0.72)), frameWaitMs);
    QVERIFY(screen->grabWindow(0).save(screenshotPath(QStringLiteral("region-picker-hint"))));
    // The pill holds the words the status line says while the picker is open, and no others: it is as wide
    // as that text and its padding of 14 on each side.
    QFont font = QGuiApplication::font();
    // Size and weight must equal those the hint is drawn with, because the expected outline is
    // calculated from the measured text.
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    const QSize text =
        QFontMetrics(font).size(Qt::TextSingleLine, QString::fromUtf8("Drag over the question · Esc to cancel"));
    // With text 250 wide on a screen 1280 wide, the pill starts at 640 - 125 - 14 = 501 and ends
    // at 501 + 278 = 779.
    const int left = screen->geometry().width() / 2 - text.width() / 2 - 14;
    // The pill is the text height plus 14 in all, so text 16 high gives a pill 30 high with its
    // middle at 72 - 15 = 57. Even rounded ends reach their full width there.
    const int middle = 72 - (text.height() + 14) / 2;
    const QImage shown = screen->grabWindow(0).toImage();
    const QColor pill = dimmed(dimmed(backdrop, 0.28), 0.72);
    // Two probes just inside the ends, at 503 and 776 in the example above. A pill that is too
    // narrow misses one of them.
    for (const int x : {left + 2, left + text.width() + 28 - 3})
        QVERIFY2(near(QColor(shown.pixel(x, middle)), pill), qPrintable(QStringLiteral("no pill at %1").arg(x)));
    // Two probes just outside, at 498 and 781 in the same example, catch a pill that is too wide.
    for (const int x : {left - 3, left + text.width() + 28 + 2})
        QVERIFY2(near(QColor(shown.pixel(x, middle)), dimmed(backdrop, 0.28)),
                 qPrintable(QStringLiteral("pill reaches %1").arg(x)));

    // Once a drag starts on the screen, the selection shows instead of the hint.
    QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(picker, QPoint(500, 400));
    // The selection lies far below the pill, so this point must return to the plain dimming and
    // not to the undimmed backdrop.
    QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(inPill), dimmed(backdrop, 0.28)), frameWaitMs);
    // (400, 350) is the centre of the selection from (300, 300) to (500, 400).
    QTRY_VERIFY_WITH_TIMEOUT(near(pixelAt(QPoint(400, 350)), backdrop), frameWaitMs);
    QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(500, 400));
    const RegionSelectionResult result = QCoro::waitFor(picking);
    QCOMPARE(result.kind, Kind::region);
    QCOMPARE(result.rect, QRect(corner + QPoint(300, 300), QSize(200, 100)));
}

// Runs a real foreign process and then a window of our own, since the answer depends on which
// process owns the front window.
void ScreenUiTest::frontmostWindowTitleNamesOtherApplications()
{
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("Another application"),
                                             QStringLiteral("-center"), QStringLiteral("hello")});
    QVERIFY(other.waitForStarted());
    // A started process has not necessarily mapped its window, so the title is polled.
    QTRY_COMPARE_WITH_TIMEOUT(ScreenCaptureService::frontmostWindowTitle(), QStringLiteral("Another application"),
                              exposeTimeoutMs);

    SampleWindow ours(Qt::darkGreen);
    // The window gets a title so that an empty answer below cannot come from a window that simply
    // has none.
    ours.setTitle(QStringLiteral("Quillet"));
    ours.setGeometry(100, 100, 300, 200);
    ours.show();
    ours.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&ours, exposeTimeoutMs));
    QTRY_COMPARE(ScreenCaptureService::frontmostWindowTitle(), QString()); // ours is never named
    other.kill();
    other.waitForFinished();
}

// Both ways of cancelling and both forms of a click end the picker without a rectangle. A press
// and release a few pixels apart still counts as a click.
void ScreenUiTest::pickerEndsWithoutRegion_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("escape") << "escape" << Kind::cancelled;
    QTest::newRow("right click") << "right click" << Kind::cancelled;
    QTest::newRow("click") << "click" << Kind::click;
    QTest::newRow("short drag") << "short drag" << Kind::click;
}

// Runs one gesture per row. Names other than the first three fall through to the short drag, so a
// new row needs a branch of its own.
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
        // Moves 5 right and 5 up, too little to count as a region.
        QTest::mouseMove(picker, QPoint(45, 35));
        QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(45, 35));
    }
    const RegionSelectionResult result = QCoro::waitFor(picking);
    QCOMPARE(result.kind, kind);
    QVERIFY(result.rect.isNull());
    // A click names the screen it was made on: the whole of it is scanned.
    QCOMPARE(result.screen.data(), kind == Kind::click ? picker->screen() : nullptr);
    QTRY_VERIFY(pickerWindows().isEmpty());
}

// There is at most one open selection. Starting another finishes the first task as cancelled, so
// its awaiting caller is released instead of waiting for good.
void ScreenUiTest::newPickerCancelsOpenOne()
{
    QCoro::Task<RegionSelectionResult> first = RegionSelectionController::selectRegion();
    QCoro::Task<RegionSelectionResult> second = RegionSelectionController::selectRegion();
    QCOMPARE(QCoro::waitFor(first).kind, Kind::cancelled);
    QVERIFY(RegionSelectionController::isActive());
    // As many windows as screens means that the first picker's windows are gone and have not piled
    // up.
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
    // The picker must hold the focus first, otherwise the new window below would take nothing away
    // from it.
    QTRY_COMPARE(QGuiApplication::focusWindow(), pickerWindows().constFirst());

    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-center"), QStringLiteral("another application")});
    QVERIFY(other.waitForStarted()); // the window manager gives the new window the focus
    QTRY_VERIFY(!RegionSelectionController::isActive());
    QCOMPARE(QCoro::waitFor(picking).kind, Kind::cancelled);
    other.kill();
    other.waitForFinished();
}

// Builds the picker window directly and hands it a picture to show, so neither the controller nor
// the real screen content plays a part.
void ScreenUiTest::stillOfTheScreenWithoutCompositor()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap still(screen->geometry().size());
    // A pure green has no red or blue, so the checks below need to look at little more than one
    // channel.
    still.fill(QColor(0, 200, 0));
    RegionPickerWindow layer(screen, still);
    layer.showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(&layer, exposeTimeoutMs));
    // Covers x 100 to 299 and y 100 to 199: (150, 150) is inside and (50, 50) outside.
    layer.setSelection(QRect(100, 100, 200, 100));
    // The selection shows the still as it is; the rest is dimmed by black at 0.28 (200 × 0.72 = 144).
    QImage shown;
    // The comma expression takes a new grab on each try and then tests it, so the image left in
    // the variable is the one that passed.
    QTRY_VERIFY((shown = screen->grabWindow(0).toImage(),
                 qGreen(shown.pixel(150, 150)) == 200 && qAbs(qGreen(shown.pixel(50, 50)) - 144) <= 2));
    QCOMPARE(qRed(shown.pixel(50, 50)), 0);
}

void ScreenUiTest::captureTakesScreenPixels()
{
    SampleWindow red(Qt::red);
    red.setGeometry(200, 200, 300, 200);
    red.show();
    QVERIFY(QTest::qWaitForWindowExposed(&red, exposeTimeoutMs));
    // Asks where the window really is, because the window manager need not honour the requested
    // position.
    const QPoint corner = red.mapToGlobal(QPoint(0, 0));
    QScreen *screen = red.screen();
    QTRY_VERIFY(isRed(screenPixel(*screen, corner + QPoint(10, 10))));

    // A caller whose windows are not on screen hides nothing.
    ScreenCaptureService service([] { return std::function<void()>(); });
    const auto image = QCoro::waitFor(service.captureRegion(QRect(corner + QPoint(10, 10), QSize(60, 40)),
                                                            ScreenCaptureService::DisplayGeometry::of(*screen)));
    QVERIFY(image.has_value());
    // The image is measured in device pixels: at a ratio of 2 the 60 by 40 region gives 120 by 80.
    QCOMPARE(image->size(), QSize(60, 40) * screen->devicePixelRatio());
    QVERIFY(isRed(image->pixel(5, 5)));
    QVERIFY(isRed(image->pixel(55, 35)));
}

// Uses the service with its default way of hiding windows, and checks both the picture and the
// state the windows are left in.
void ScreenUiTest::captureLeavesOwnWindowsOut()
{
    SampleWindow red(Qt::red);
    red.setGeometry(200, 200, 300, 200);
    red.show();
    QVERIFY(QTest::qWaitForWindowExposed(&red, exposeTimeoutMs));
    const QPoint corner = red.mapToGlobal(QPoint(0, 0));
    // The window must be seen on screen first, or its absence from the capture would prove
    // nothing.
    QTRY_VERIFY(isRed(screenPixel(*red.screen(), corner + QPoint(10, 10))));
    SampleWindow minimised(Qt::blue);
    minimised.setGeometry(600, 200, 200, 100);
    // A minimised window is there to show that bringing windows back after the grab does not
    // restore one that was not on screen.
    minimised.showMinimized();
    QTRY_VERIFY(minimised.windowStates().testFlag(Qt::WindowMinimized));

    ScreenCaptureService service; // hides every visible window of this process around the grab
    const auto image = QCoro::waitFor(service.captureRegion(QRect(corner + QPoint(10, 10), QSize(60, 40)),
                                                            ScreenCaptureService::DisplayGeometry::of(*red.screen())));
    QVERIFY(image.has_value());
    QVERIFY(!isRed(image->pixel(5, 5)));
    QVERIFY(!isRed(image->pixel(30, 20)));
    QVERIFY(red.isVisible()); // shown again after the grab
    QVERIFY(QTest::qWaitForWindowExposed(&red, exposeTimeoutMs));
    QVERIFY(minimised.windowStates().testFlag(Qt::WindowMinimized)); // left as it was
}

void ScreenUiTest::captureOutsideDisplayFails()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ScreenCaptureService service([] { return std::function<void()>(); });
    // Starts 100 past the last column: on a screen from 0 to 1279 that is x 1379, so no part of it
    // overlaps the display.
    const QRect beyond(screen->geometry().right() + 100, 0, 50, 50);
    const auto image =
        QCoro::waitFor(service.captureRegion(beyond, ScreenCaptureService::DisplayGeometry::of(*screen)));
    QVERIFY(!image);
    QCOMPARE(image.error().kind, ScreenCaptureError::Kind::noImage);
    QCOMPARE(image.error().description(), "Could not capture display");

    // Here the region lies inside the stated geometry (-4990 is within -5000 to -4901), so its
    // bounds give no reason to refuse it; the name matches no screen.
    ScreenCaptureService::DisplayGeometry gone{QStringLiteral("no such screen"), QRect(-5000, 0, 100, 100), 1.0};
    const auto missing = QCoro::waitFor(service.captureRegion(QRect(-4990, 10, 20, 20), gone));
    QVERIFY(!missing);
    QCOMPARE(missing.error().kind, ScreenCaptureError::Kind::noImage);
}

// The tests open windows, so they need a main function that creates a GUI application.
QTEST_MAIN(ScreenUiTest)
#include "tst_screen_ui.moc"
