#include "screen/OCRLineOrder.h"
#include "screen/OCRService.h"
#include "screen/RegionSelection.h"
#include "screen/ScreenCaptureService.h"
#include "screen/ScreenContextPackage.h"
#include "screen/ScreenWatchService.h"
#include "screen/TesseractLibrary.h"
#include "settings/ScreenCaptureScope.h"
#include "support/VirtualClock.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTest>

#include <QCoroTask>

#include <cmath>
#include <limits>

using Kind = RegionSelectionResult::Kind;
using Lines = QList<RecognizedLine>;
Q_DECLARE_METATYPE(ScreenContextPackage)
Q_DECLARE_METATYPE(OCRError::Kind)

class ScreenTest : public QObject {
    Q_OBJECT
private slots:
    void dragClassification_data();
    void dragClassification();
    void visiblePartPerScreen_data();
    void visiblePartPerScreen();
    void readingOrder_data();
    void readingOrder();
    void jpegScaling_data();
    void jpegScaling();
    void jpegQualityAndFailures();
    void grabArea_data();
    void grabArea();
    void captureUnavailability_data();
    void captureUnavailability();
    void captureScopeRawValues();
    void contextPackageRoundTrip_data();
    void contextPackageRoundTrip();
    void contextPackageWireForm();
    void contextPackageEquality();
    void contextPackageMalformed_data();
    void contextPackageMalformed();
    void screenWatchStops();
    void recognisesRenderedText();
    void recognitionErrors();
    void recognitionEngineIncomplete_data();
    void recognitionEngineIncomplete();
};

void ScreenTest::dragClassification_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QRect>("rect");
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    QTest::newRow("no movement") << QPoint(50, 50) << QPoint(50, 50) << left << Kind::click << QRect();
    QTest::newRow("5 by 5 is a click") << QPoint(50, 50) << QPoint(55, 45) << left << Kind::click << QRect();
    QTest::newRow("6 wide is a region") << QPoint(50, 50) << QPoint(56, 52) << left << Kind::region
                                        << QRect(50, 50, 6, 2);
    QTest::newRow("6 high is a region") << QPoint(50, 50) << QPoint(50, 44) << left << Kind::region
                                        << QRect(50, 44, 0, 6);
    QTest::newRow("down right") << QPoint(100, 100) << QPoint(300, 250) << left << Kind::region
                                << QRect(100, 100, 200, 150);
    QTest::newRow("up left is normalised")
        << QPoint(300, 250) << QPoint(100, 100) << left << Kind::region << QRect(100, 100, 200, 150);
    QTest::newRow("into the next screen is clipped")
        << QPoint(1800, 500) << QPoint(2100, 600) << left << Kind::region << QRect(1800, 500, 120, 100);
    QTest::newRow("on the second screen")
        << QPoint(2000, 10) << QPoint(2500, 400) << right << Kind::region << QRect(2000, 10, 500, 390);
    QTest::newRow("off the top-left is clipped")
        << QPoint(1950, 20) << QPoint(1000, -50) << right << Kind::region << QRect(1920, 0, 30, 20);
}

void ScreenTest::dragClassification()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(QRect, screen);
    QFETCH(Kind, kind);
    QFETCH(QRect, rect);
    const RegionSelection::Drag drag = RegionSelection::classify(press, release, screen);
    QCOMPARE(drag.kind, kind);
    QCOMPARE(drag.rect, rect);
}

void ScreenTest::visiblePartPerScreen_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<QRect>("leftPart");
    QTest::addColumn<QRect>("rightPart");
    QTest::newRow("left only") << QPoint(10, 10) << QPoint(110, 60) << QRect(10, 10, 100, 50) << QRect();
    QTest::newRow("across both") << QPoint(1900, 100) << QPoint(1950, 200) << QRect(1900, 100, 20, 100)
                                 << QRect(0, 100, 30, 100);
    QTest::newRow("right only, local coordinates")
        << QPoint(2000, 30) << QPoint(1990, 10) << QRect() << QRect(70, 10, 10, 20);
    QTest::newRow("flat drag shows nothing") << QPoint(10, 10) << QPoint(110, 10) << QRect() << QRect();
}

void ScreenTest::visiblePartPerScreen()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, current);
    QFETCH(QRect, leftPart);
    QFETCH(QRect, rightPart);
    QCOMPARE(RegionSelection::visiblePart(press, current, QRect(0, 0, 1920, 1080)), leftPart);
    QCOMPARE(RegionSelection::visiblePart(press, current, QRect(1920, 0, 1280, 1024)), rightPart);
}

void ScreenTest::readingOrder_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("expected");
    // Boxes as x, y, width, height; the tolerance is 0.02 × 1000 = 20 pixels between centres.
    QTest::newRow("top to bottom") << Lines{{"b", {0, 300, 100, 20}}, {"a", {0, 100, 100, 20}}} << 1000
                                   << QStringList{"a", "b"};
    QTest::newRow("same row left to right")
        << Lines{{"right", {500, 100, 80, 20}}, {"left", {10, 110, 80, 20}}} << 1000 << QStringList{"left", "right"};
    QTest::newRow("two columns read across rows") << Lines{{"Name", {10, 100, 80, 20}},
                                                           {"Alice", {10, 200, 80, 20}},
                                                           {"Role", {500, 102, 80, 20}},
                                                           {"Engineer", {500, 198, 80, 20}}}
                                                  << 1000 << QStringList{"Name", "Role", "Alice", "Engineer"};
    QTest::newRow("exactly the tolerance is one row")
        << Lines{{"upper right", {500, 100, 80, 20}}, {"lower left", {10, 120, 80, 20}}} << 1000
        << QStringList{"lower left", "upper right"};
    QTest::newRow("just outside the tolerance")
        << Lines{{"lower left", {10, 121, 80, 20}}, {"upper right", {500, 100, 80, 20}}} << 1000
        << QStringList{"upper right", "lower left"};
    QTest::newRow("half a pixel outside")
        << Lines{{"lower left", {10, 121, 80, 19}}, {"upper right", {500, 100, 80, 20}}} << 1000
        << QStringList{"upper right", "lower left"};
    QTest::newRow("tall and short on one row")
        << Lines{{"big", {300, 90, 80, 40}}, {"small", {10, 100, 80, 16}}} << 1000 << QStringList{"small", "big"};
    QTest::newRow("a row is anchored at its first line, not chained")
        << Lines{{"c", {0, 130, 50, 20}}, {"b", {100, 115, 50, 20}}, {"a", {200, 100, 50, 20}}} << 1000
        << QStringList{"b", "a", "c"};
    QTest::newRow("tolerance scales with the image")
        << Lines{{"second", {0, 110, 50, 20}}, {"first", {100, 100, 50, 20}}} << 400 << QStringList{"first", "second"};
    QTest::newRow("nothing") << Lines{} << 100 << QStringList{};
}

void ScreenTest::readingOrder()
{
    QFETCH(Lines, lines);
    QFETCH(int, height);
    QFETCH(QStringList, expected);
    QCOMPARE(OCRLineOrder::readingOrder(lines, height), expected);
}

namespace {

QImage filledImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    return image;
}

QSize jpegSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    return reader.size();
}

} // namespace

void ScreenTest::jpegScaling_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QSize>("encoded");
    // Both sides truncate: 1568 / 3000 × 3000 comes out just under 1568 in floating point.
    QTest::newRow("wide screen, both sides truncated") << QSize(3000, 1000) << 1568 << QSize(1567, 522);
    QTest::newRow("twice the limit") << QSize(3136, 1000) << 1568 << QSize(1568, 500);
    QTest::newRow("three by one at one pixel") << QSize(3, 1) << 1 << QSize(1, 1);
    QTest::newRow("exactly the limit") << QSize(1568, 900) << 1568 << QSize(1568, 900);
    QTest::newRow("never enlarged") << QSize(800, 600) << 1568 << QSize(800, 600);
    QTest::newRow("a sliver keeps one row") << QSize(10000, 2) << 1568 << QSize(1568, 1);
    QTest::newRow("one pixel") << QSize(1, 1) << 1568 << QSize(1, 1);
}

void ScreenTest::jpegScaling()
{
    QFETCH(QSize, source);
    QFETCH(int, maxWidth);
    QFETCH(QSize, encoded);
    const auto bytes = ScreenCaptureService::jpegData(filledImage(source.width(), source.height()), maxWidth, 0.72);
    QVERIFY(bytes.has_value());
    QVERIFY(bytes->startsWith("\xFF\xD8")); // JPEG start-of-image marker
    QCOMPARE(jpegSize(*bytes), encoded);
}

void ScreenTest::jpegQualityAndFailures()
{
    QImage detailed(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < detailed.height(); ++y)
        for (int x = 0; x < detailed.width(); ++x)
            detailed.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, ((x ^ y) * 5) % 256));
    const auto rough = ScreenCaptureService::jpegData(detailed, 1568, 0.2);
    const auto fine = ScreenCaptureService::jpegData(detailed, 1568, 0.95);
    QVERIFY(rough && fine);
    QVERIFY(rough->size() < fine->size());

    // A translucent capture encodes (JPEG has no alpha).
    QImage translucent(20, 20, QImage::Format_ARGB32);
    translucent.fill(QColor(255, 0, 0, 100));
    QVERIFY(ScreenCaptureService::jpegData(translucent, 1568, 0.72).has_value());

    const auto none = ScreenCaptureService::jpegData(QImage(), 1568, 0.72);
    QVERIFY(!none);
    QCOMPARE(none.error().kind, ScreenCaptureError::Kind::encodeFailed);
    QCOMPARE(none.error().description(), "Could not encode screen image");
    QVERIFY(!ScreenCaptureService::jpegData(filledImage(10, 10), 0, 0.72));
}

void ScreenTest::grabArea_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    const QRect first(0, 0, 1920, 1080);
    const QRect second(1920, 200, 1280, 1024);
    QTest::newRow("first screen") << QRect(100, 100, 200, 150) << first << QRect(100, 100, 200, 150);
    QTest::newRow("second screen counts from its corner")
        << QRect(2000, 250, 300, 100) << second << QRect(80, 50, 300, 100);
    QTest::newRow("clipped to the display") << QRect(3100, 1100, 500, 500) << second << QRect(1180, 900, 100, 124);
    QTest::newRow("beside the display") << QRect(100, 100, 50, 50) << second << QRect();
    QTest::newRow("no pixels") << QRect(100, 100, 0, 40) << first << QRect();
}

void ScreenTest::grabArea()
{
    QFETCH(QRect, rect);
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QCOMPARE(ScreenCaptureService::grabArea(rect, frame), area);
}

void ScreenTest::captureUnavailability_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("refused");
    QTest::newRow("X11 session") << "xcb"
                                 << "x11" << false;
    QTest::newRow("no session type") << "xcb"
                                     << "" << false;
    QTest::newRow("native Wayland") << "wayland"
                                    << "wayland" << true;
    QTest::newRow("Wayland with EGL platform name") << "wayland-egl"
                                                    << "wayland" << true;
    QTest::newRow("X11 client in a Wayland session") << "xcb"
                                                     << "Wayland" << true;
    QTest::newRow("offscreen") << "offscreen"
                               << "" << false;
}

void ScreenTest::captureUnavailability()
{
    QFETCH(QString, platform);
    QFETCH(QString, session);
    QFETCH(bool, refused);
    const auto refusal = ScreenCaptureService::unavailability(platform, session);
    QCOMPARE(refusal.has_value(), refused);
    if (refusal) {
        QCOMPARE(refusal->kind, ScreenCaptureError::Kind::permission);
        QVERIFY(refusal->description().contains("Wayland"));
    }
}

void ScreenTest::captureScopeRawValues()
{
    QStringList names;
    for (const ScreenCaptureScope scope : ScreenCaptureScopes::allCases()) {
        names.append(ScreenCaptureScopes::rawValue(scope));
        QCOMPARE(ScreenCaptureScopes::id(scope), names.constLast());
        QCOMPARE(ScreenCaptureScopes::fromRawValue(names.constLast()), scope);
    }
    QCOMPARE(names, (QStringList{"activeWindow", "codingRegion", "fullDisplay"}));
    QCOMPARE(ScreenCaptureScopes::fromRawValue("FullDisplay"), std::nullopt);
    QCOMPARE(ScreenCaptureScopes::fromRawValue(" fullDisplay"), std::nullopt);
    QCOMPARE(ScreenCaptureScopes::fromRawValue(""), std::nullopt);
}

namespace {

ScreenContextPackage samplePackage()
{
    ScreenContextPackage package;
    package.scene = ScreenScene::codingPlatform;
    package.windowTitle = QStringLiteral("Two Sum \u2014 \"practice\" / <editor>");
    package.captureScope = ScreenCaptureScope::codingRegion;
    package.captureMethod = QStringLiteral("x11-grab");
    package.ocrBlocks = {{ScreenOCRBlockRole::problem, QStringLiteral("Given nums, return indices")},
                         {ScreenOCRBlockRole::code, QStringLiteral("def f():\n\treturn 1")}};
    package.ocrText = QStringLiteral("Given nums\ndef f():");
    package.ocrQuality = 0.1 + 0.2; // not a short decimal: must come back to the last bit
    package.imageAttached = true;
    package.captureMs = 9007199254740993; // beyond a double's exact integers
    package.ocrMs = -4;
    package.contentHash = QStringLiteral("sha256:ab12");
    package.screenChanged = true;
    return package;
}

// A watch that looks at the screen every second until it is stopped.
QCoro::Task<> watchUntilCancelled(Clock &clock, CancelToken token, bool &stopped)
{
    for (;;) {
        QCoro::Task<bool> tick = clock.sleep(1000, token); // named: a temporary token in co_await is freed twice
        if (!co_await tick) break;
    }
    stopped = true;
}

} // namespace

void ScreenTest::contextPackageRoundTrip_data()
{
    QTest::addColumn<ScreenContextPackage>("package");
    QTest::addColumn<int>("keys");
    const ScreenContextPackage full = samplePackage();
    QTest::newRow("no hint: twelve keys") << full << 12;
    ScreenContextPackage emptyHint = full;
    emptyHint.accessibilityHint = QString();
    QTest::newRow("empty hint is written") << emptyHint << 13;
    ScreenContextPackage hint = full;
    hint.accessibilityHint = QStringLiteral("AXTextArea: Solution");
    QTest::newRow("hint") << hint << 13;
    ScreenContextPackage bare;
    QTest::newRow("defaults, no blocks") << bare << 12;
    ScreenContextPackage infinite = full;
    infinite.ocrQuality = -std::numeric_limits<double>::infinity();
    QTest::newRow("infinite quality") << infinite << 12;
}

void ScreenTest::contextPackageRoundTrip()
{
    QFETCH(ScreenContextPackage, package);
    QFETCH(int, keys);
    const QByteArray json = package.encoded();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError); // valid JSON, also for a quality JSON has no number for
    QCOMPARE(document.object().size(), keys);
    const auto decoded = ScreenContextPackage::decode(json);
    QVERIFY2(decoded.has_value(), qPrintable(decoded ? QString() : decoded.error().description()));
    QCOMPARE(*decoded, package);
    QCOMPARE(decoded->encoded(), json);
}

void ScreenTest::contextPackageWireForm()
{
    ScreenContextPackage package = samplePackage();
    package.ocrBlocks = {{ScreenOCRBlockRole::error, QStringLiteral("E")}};
    package.ocrQuality = 0.5;
    package.captureMs = 12;
    package.ocrMs = 3;
    QCOMPARE(package.encoded(),
             QByteArray(R"({"scene":"codingPlatform","windowTitle":"Two Sum — \"practice\" / <editor>",)"
                        R"("captureScope":"codingRegion","captureMethod":"x11-grab",)"
                        R"("ocrBlocks":[{"role":"error","text":"E"}],"ocrText":"Given nums\ndef f():",)"
                        R"("ocrQuality":0.5,"imageAttached":true,"captureMs":12,"ocrMs":3,)"
                        R"("contentHash":"sha256:ab12","screenChanged":true})"));

    // JSON has no NaN: it is written as a defined string and read back as NaN.
    package.ocrQuality = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(package.encoded().contains(R"("ocrQuality":"NaN")"));
    const auto decoded = ScreenContextPackage::decode(package.encoded());
    QVERIFY(decoded.has_value());
    QVERIFY(std::isnan(decoded->ocrQuality));

    // A null hint reads as none; keys the object does not define are ignored.
    QJsonObject object = QJsonDocument::fromJson(samplePackage().encoded()).object();
    object.insert("accessibilityHint", QJsonValue::Null);
    object.insert("future", 1);
    const auto withNull = ScreenContextPackage::fromJson(object);
    QVERIFY(withNull.has_value());
    QCOMPARE(withNull->accessibilityHint, std::nullopt);
}

void ScreenTest::contextPackageEquality()
{
    const ScreenContextPackage package = samplePackage();
    ScreenContextPackage reordered = package;
    std::reverse(reordered.ocrBlocks.begin(), reordered.ocrBlocks.end());
    QVERIFY(!(reordered == package));
    ScreenContextPackage emptyHint = package;
    emptyHint.accessibilityHint = QString();
    QVERIFY(!(emptyHint == package));
    ScreenContextPackage notANumber = package;
    notANumber.ocrQuality = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(!(notANumber == notANumber));

    QCOMPARE(ScreenScenes::fromRawValue("terminalError"), ScreenScene::terminalError);
    QCOMPARE(ScreenScenes::fromRawValue("TerminalError"), std::nullopt);
    QCOMPARE(ScreenOCRBlockRoles::rawValue(ScreenOCRBlockRole::prose), "prose");
    QCOMPARE(ScreenOCRBlockRoles::fromRawValue(""), std::nullopt);
}

void ScreenTest::contextPackageMalformed_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key"); // the key the error names
    const QJsonObject valid = QJsonDocument::fromJson(samplePackage().encoded()).object();
    const auto with = [&valid](const QString &key, const QJsonValue &value) {
        QJsonObject object = valid;
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    QTest::newRow("not JSON") << QByteArray("{\"scene\":") << "";
    QTest::newRow("an array") << QByteArray("[]") << "";
    QTest::newRow("scope in other letter case") << with("captureScope", "FullDisplay") << "captureScope";
    QTest::newRow("unknown scene") << with("scene", "desktop") << "scene";
    QTest::newRow("missing required key") << with("contentHash", QJsonValue::Undefined) << "contentHash";
    QTest::newRow("null required key") << with("windowTitle", QJsonValue::Null) << "windowTitle";
    QTest::newRow("quality as text") << with("ocrQuality", "high") << "ocrQuality";
    QTest::newRow("fractional milliseconds") << with("captureMs", 1.5) << "captureMs";
    QTest::newRow("boolean as number") << with("imageAttached", 1) << "imageAttached";
    QTest::newRow("hint not a string") << with("accessibilityHint", 3) << "accessibilityHint";
    QTest::newRow("blocks not an array") << with("ocrBlocks", "none") << "ocrBlocks";
    QTest::newRow("block role unknown") << with("ocrBlocks", QJsonArray{QJsonObject{{"role", "code"}, {"text", "a"}},
                                                                        QJsonObject{{"role", "title"}, {"text", "b"}}})
                                        << "ocrBlocks[1].role";
    QTest::newRow("block without text") << with("ocrBlocks", QJsonArray{QJsonObject{{"role", "code"}}})
                                        << "ocrBlocks[0].text";
    // The first fault in field order is the one reported.
    QJsonObject twoFaults = valid;
    twoFaults.remove("screenChanged");
    twoFaults.insert("windowTitle", 7);
    QTest::newRow("first fault wins") << QJsonDocument(twoFaults).toJson() << "windowTitle";
}

void ScreenTest::contextPackageMalformed()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    const auto decoded = ScreenContextPackage::decode(json);
    QVERIFY(!decoded.has_value());
    QCOMPARE(decoded.error().key, key);
    if (!key.isEmpty()) QVERIFY(decoded.error().description().contains(key));
}

void ScreenTest::screenWatchStops()
{
    ScreenWatchService watch;
    watch.stop(); // idle: nothing to do, any number of times
    watch.stop();
    QVERIFY(!watch.isWatching());

    VirtualClock clock;
    QObject state;
    bool stopped = false;
    watch.start(&state, [&](CancelToken token) { return watchUntilCancelled(clock, token, stopped); });
    QVERIFY(watch.isWatching());
    QCOMPARE(watch.state(), &state);
    clock.advance(5000);
    QVERIFY(!stopped);
    watch.stop();
    QTRY_VERIFY(stopped); // the running watch was cancelled
    QVERIFY(!watch.isWatching());
    QCOMPARE(watch.state(), nullptr);
}

void ScreenTest::recognisesRenderedText()
{
    // Dark text on light, and one row of two columns that the reading order must interleave.
    QImage page(1000, 420, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(30, 60), QStringLiteral("Find the longest substring"));
        painter.drawText(QPoint(30, 120), QStringLiteral("without repeating characters."));
        painter.drawText(QPoint(30, 260), QStringLiteral("Input"));
        painter.drawText(QPoint(600, 262), QStringLiteral("Output"));
        painter.drawText(QPoint(30, 330), QStringLiteral("abcabcbb"));
        painter.drawText(QPoint(600, 328), QStringLiteral("three"));
    }
    const auto result = QCoro::waitFor(OCRService::recognizeStructured(page));
    QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().description()));
    QCOMPARE(result->lines.mid(0, 2), (QStringList{"Find the longest substring", "without repeating characters."}));
    QCOMPARE(result->text.split(QRegularExpression(QStringLiteral("\\s+"))),
             (QStringList{"Find", "the", "longest", "substring", "without", "repeating", "characters.", "Input",
                          "Output", "abcabcbb", "three"}));
    QCOMPARE(result->text, result->lines.join('\n'));
}

void ScreenTest::recognitionErrors()
{
    const auto none = QCoro::waitFor(OCRService::recognizeStructured(QImage()));
    QVERIFY(!none);
    QCOMPARE(none.error().kind, OCRError::Kind::emptyImage);

    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const auto empty = OCRService::recognize(blank);
    QVERIFY(empty.has_value());
    QVERIFY(empty->lines.isEmpty());
    QCOMPARE(empty->text, QString());
}

namespace {

// A Tesseract whose engine starts but finds no language data, as on a machine without tesseract-ocr-eng.
TesseractLibrary libraryWithoutLanguageData()
{
    TesseractLibrary library;
    library.create = [] {
        static int engine;
        return reinterpret_cast<TessBaseAPI *>(&engine);
    };
    library.destroy = [](TessBaseAPI *) {};
    library.init = [](TessBaseAPI *, const char *, const char *, TessOcrEngineMode) { return -1; };
    return library;
}

} // namespace

void ScreenTest::recognitionEngineIncomplete_data()
{
    QTest::addColumn<bool>("libraryLoaded");
    QTest::addColumn<OCRError::Kind>("kind");
    QTest::addColumn<QString>("description");
    QTest::newRow("no library") << false << OCRError::Kind::libraryMissing
                                << "Text recognition is not available: the Tesseract library (libtesseract.so.5) is "
                                   "missing";
    QTest::newRow("no English data")
        << true << OCRError::Kind::languageDataMissing
        << "Text recognition is not available: the English language data of Tesseract is missing";
}

void ScreenTest::recognitionEngineIncomplete()
{
    QFETCH(bool, libraryLoaded);
    QFETCH(OCRError::Kind, kind);
    QFETCH(QString, description);
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    const TesseractLibrary library = libraryWithoutLanguageData();
    const auto result = OCRService::recognize(page, libraryLoaded ? &library : nullptr);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, kind);
    QCOMPARE(result.error().description(), description);
}

QTEST_MAIN(ScreenTest)
#include "tst_screen.moc"
