#include "TestEnvironment.h"

#include "overlay/OverlayTheme.h"
#include "rendering/CodingPayload.h"
#include "rendering/MessageMarkdownParser.h"
#include "rendering/VisibleRowsModel.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
namespace {

const QString finishedAnswerText = QStringLiteral(
    "Use a **set** to drop duplicates while keeping the `first` occurrence of every value, so the order of "
    "the list stays as it was:\n"
    "\n"
    "- Walk the list once\n"
    "- Remember what you have seen\n"
    "    - nested detail at depth two\n"
    "\n"
    "```python\n"
    "def dedupe(items):\n"
    "    seen = set()\n"
    "    result = []\n"
    "    for item in items:\n"
    "        if item in seen:\n"
    "            continue\n"
    "        seen.add(item)\n"
    "        result.append(item)\n"
    "    return result\n"
    "\n"
    "\n"
    "# Example\n"
    "print(dedupe([3, 1, 3, 2, 1]))\n"
    "print(dedupe(\"<img src=x>\"))\n"
    "```\n"
    "It runs in O(n) time. The same in one line:\n"
    "```\n"
    "list(dict.fromkeys(items))\n"
    "```");

QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) found.append(child);
        found.append(itemsNamed(child, name));
    }
    return found;
}

QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> items = itemsNamed(root, name);
    return items.isEmpty() ? nullptr : items.first();
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// One answer view in a window the colour of the overlay panel.
class ViewHarness {
public:
    explicit ViewHarness(const QString &file, const QVariantMap &properties = {})
    {
        m_window.setColor(QColor(27, 29, 35));
        m_window.resize(560, 200);
        // The views use the overlay kit's QML controls, found through the modules' qmldir files.
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Rendering/") + file));
        m_view = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties));
        if (!m_view) qWarning() << component.errorString();
        if (m_view) {
            m_view->setParentItem(m_window.contentItem());
            m_view->setPosition(QPointF(16, 16));
            m_view->setWidth(528);
        }
        m_window.show();
    }
    ~ViewHarness() { delete m_view; }

    QQuickItem *view() const { return m_view; }
    QQuickWindow &window() { return m_window; }

    // Lets the views lay out, fits the window to the answer, and saves what it shows.
    bool settleAndSave(const QString &name)
    {
        if (!QTest::qWaitForWindowExposed(&m_window)) return false;
        m_window.grabWindow(); // a grab polishes: the columns have placed their items afterwards
        const int height = int(m_view->height()) + 32;
        if (m_window.height() != height) {
            m_window.resize(560, height);
            if (!QTest::qWaitFor([&] { return m_window.height() == height; })) return false;
        }
        const QImage image = m_window.grabWindow();
        return image.save(screenshotPath(name));
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    QQuickItem *m_view = nullptr;
};

} // namespace

class RenderingViewsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    void finishedAnswer();
    void streamingAnswer();
    void slowlyStreamedCodeShowsEachLineWhole();
    void longAnswerJumpedThroughMakesOnlyTheRowsInSight();
    void structuredAnswer();
};

void RenderingViewsTest::finishedAnswer()
{
    ViewHarness harness(QStringLiteral("MarkdownMessageView.qml"), {{QStringLiteral("text"), finishedAnswerText}});
    QQuickItem *view = harness.view();
    QVERIFY(view);
    QVERIFY(harness.settleAndSave(QStringLiteral("rendering-finished")));

    const QList<QQuickItem *> blocks = itemsNamed(view, QStringLiteral("codeBlock"));
    QCOMPARE(blocks.size(), 2);

    // The long block: 14 numbered, highlighted rows in a body capped at 12 rows.
    QQuickItem *longBlock = blocks.at(0);
    const QList<QQuickItem *> rows = itemsNamed(longBlock, QStringLiteral("codeLine"));
    QCOMPARE(rows.size(), 14);
    QCOMPARE(rows.first()->property("textFormat").toInt(), int(Qt::RichText));
    const QList<QQuickItem *> numbers = itemsNamed(longBlock, QStringLiteral("lineNumber"));
    QCOMPARE(numbers.last()->property("text").toString(), QStringLiteral("14"));
    // Numbers are right-aligned in one column: 9 and 10 end at the same edge.
    QCOMPARE(sceneRect(numbers.at(8)).right(), sceneRect(numbers.at(9)).right());
    QCOMPARE(itemNamed(longBlock, QStringLiteral("codeBody"))->height(), 252.0);
    QCOMPARE(itemNamed(longBlock, QStringLiteral("languageLabel"))->property("text").toString(),
             QStringLiteral("python"));
    // Answer text that looks like markup stays text.
    QVERIFY(rows.at(13)->property("text").toString().contains(QStringLiteral("&lt;img src=x&gt;")));

    // The short block: no tag, so the label says "code"; its body is as tall as its rows.
    QQuickItem *shortBlock = blocks.at(1);
    QCOMPARE(itemsNamed(shortBlock, QStringLiteral("codeLine")).size(), 1);
    QCOMPARE(itemNamed(shortBlock, QStringLiteral("languageLabel"))->property("text").toString(),
             QStringLiteral("code"));
    QCOMPARE(itemNamed(shortBlock, QStringLiteral("codeBody"))->height(), 19.0 + 24);

    // Prose: the first bullet after the paragraph, and the depth-two bullet indented by 44.
    QQuickItem *prose = itemNamed(view, QStringLiteral("answerBody"));
    QList<QQuickItem *> markers = itemsNamed(prose, QStringLiteral("bulletMarker"));
    markers.removeIf([](QQuickItem *marker) { return !marker->isVisible(); });
    QCOMPARE(markers.size(), 3);
    QCOMPARE(sceneRect(markers.at(2)).left() - sceneRect(prose).left(), 44.0);
    const QList<QQuickItem *> proseLines = itemsNamed(prose, QStringLiteral("proseLine"));
    // Each row's text carries 6 of line spacing below its last line, which the row does not take up.
    const auto gapAbove = [&proseLines](int row) {
        return sceneRect(proseLines.at(row)).top() - (sceneRect(proseLines.at(row - 1)).bottom() - 6);
    };
    QCOMPARE(gapAbove(1), 10.0);
    QCOMPARE(gapAbove(2), 6.0);

    // Copy puts the code on the clipboard and says so.
    QQuickItem *copyLabel = itemNamed(shortBlock, QStringLiteral("copyLabel"));
    QCOMPARE(copyLabel->property("text").toString(), QStringLiteral("Copy"));
    QQuickItem *copyButton = itemNamed(shortBlock, QStringLiteral("copyButton"));
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, sceneRect(copyButton).center().toPoint());
    QTRY_COMPARE(copyLabel->property("text").toString(), QStringLiteral("Copied"));
    QVERIFY(harness.settleAndSave(QStringLiteral("rendering-finished-copied")));
}

void RenderingViewsTest::streamingAnswer()
{
    ViewHarness harness(QStringLiteral("MarkdownMessageView.qml"), {{QStringLiteral("streaming"), true}});
    QQuickItem *view = harness.view();
    QVERIFY(view);

    // A fence with only its tag draws as prose until code arrives; then the same row is a code block.
    view->setProperty("text", QStringLiteral("```py"));
    QTest::qWait(0);
    QCOMPARE(itemsNamed(view, QStringLiteral("proseLine")).size(), 1);
    view->setProperty("text", QStringLiteral("```python\nx = 1"));
    QTest::qWait(0);
    QCOMPARE(itemsNamed(view, QStringLiteral("codeBlock")).size(), 1);
    QVERIFY(itemsNamed(view, QStringLiteral("proseLine")).isEmpty());

    const QString head = QStringLiteral("Here is the loop:\n```py");
    view->setProperty("text", head);
    QVERIFY(harness.settleAndSave(QStringLiteral("rendering-streaming-tag")));
    QVERIFY(itemsNamed(view, QStringLiteral("codeBlock")).isEmpty());

    QString text = head + QStringLiteral("thon\n");
    QQuickItem *block = nullptr;
    for (int line = 1; line <= 14; ++line) {
        text += QStringLiteral("total += values[%1]  # step %1\n").arg(line);
        view->setProperty("text", text);
        QTest::qWait(0);
        const QList<QQuickItem *> blocks = itemsNamed(view, QStringLiteral("codeBlock"));
        QCOMPARE(blocks.size(), 1);
        // The block grows in place: the view keeps its items while the answer streams.
        if (!block) block = blocks.first();
        QCOMPARE(blocks.first(), block);
    }
    QVERIFY(harness.settleAndSave(QStringLiteral("rendering-streaming")));
    const QList<QQuickItem *> rows = itemsNamed(block, QStringLiteral("codeLine"));
    QCOMPARE(rows.size(), 14);
    QCOMPARE(rows.first()->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(itemNamed(block, QStringLiteral("codeBody"))->height(), 252.0);
    QCOMPARE(itemNamed(block, QStringLiteral("languageLabel"))->property("text").toString(), QStringLiteral("python"));

    // Thousands of lines still streaming: items only for the rows in sight of the capped body, and
    // scrolling the body to its end makes the last one.
    for (int line = 15; line <= 3000; ++line)
        text += QStringLiteral("total += values[%1]  # step %1\n").arg(line);
    view->setProperty("text", text);
    QTRY_COMPARE(itemsNamed(view, QStringLiteral("codeBlock"))
                     .first()
                     ->property("block")
                     .value<QObject *>()
                     ->property("lineCount"),
                 3000);
    block = itemsNamed(view, QStringLiteral("codeBlock")).first();
    for (int frame = 0; frame < 3; ++frame) // each frame lays out what the last one made
        harness.window().grabWindow();
    QVERIFY(itemsNamed(block, QStringLiteral("codeLine")).size() < 100);
    QQuickItem *body = itemNamed(block, QStringLiteral("codeBody"));
    QVERIFY(body && body->property("interactive").toBool());
    QVERIFY(QMetaObject::invokeMethod(body, "positionViewAtEnd"));
    const auto numbers = [&] {
        QStringList shown;
        for (QQuickItem *number : itemsNamed(block, QStringLiteral("lineNumber")))
            shown.append(number->property("text").toString());
        return shown;
    };
    QTRY_VERIFY(numbers().contains(QStringLiteral("3000")));
    QVERIFY(itemsNamed(block, QStringLiteral("codeLine")).size() < 100);
}

void RenderingViewsTest::slowlyStreamedCodeShowsEachLineWhole()
{
    ViewHarness harness(QStringLiteral("MarkdownMessageView.qml"), {{QStringLiteral("streaming"), true}});
    QQuickItem *view = harness.view();
    QVERIFY(view);
    const QString code = QStringLiteral("function greet(name) {\n  console.log(\"Hello, \" + name);\n}\n"
                                        "let g = greet;\nfor (const who of [\"a\", \"b\"]) {\n  g(who);\n}");
    const QString head = QStringLiteral("Here it is:\n```js\n");
    // Deltas that end inside a line, complete one, or bring several at once.
    constexpr int deltas = 16;
    for (int delta = 1; delta <= deltas; ++delta) {
        const QString shown = code.left(code.size() * delta / deltas);
        view->setProperty("text", head + shown);
        // The rows are the lines of the open block as the parser reads it (trailing blanks wait for more).
        const MessageSegments segments = MessageMarkdownParser::orderedSegments(head + shown);
        QVERIFY(segments.last().isCode());
        const QStringList expected = segments.last().body.split(u'\n');
        // Every numbered row the view shows holds exactly its line; no row holds a fragment of another.
        const auto rows = [&] {
            harness.window().grabWindow();
            QMap<int, QString> byNumber;
            for (QQuickItem *line : itemsNamed(view, QStringLiteral("codeLine"))) {
                const int number =
                    itemNamed(line->parentItem(), QStringLiteral("lineNumber"))->property("text").toInt();
                byNumber.insert(number, QStringLiteral("%1 %2").arg(number).arg(line->property("text").toString()));
            }
            return byNumber.values();
        };
        QStringList numbered;
        for (qsizetype row = 0; row < expected.size(); ++row)
            numbered.append(QStringLiteral("%1 %2").arg(row + 1).arg(expected.at(row)));
        QTRY_COMPARE(rows().size(), expected.size());
        QCOMPARE(rows(), numbered);
    }
    QVERIFY(harness.settleAndSave(QStringLiteral("rendering-streamed-code")));
}

// A long answer whose scroll view jumps (to its end, back to its start, as "Scroll to latest" or more of
// the chat shown above it does) makes items for the rows in sight of the view only: never for the rows
// between where the view was and where it goes, not even for a moment.
void RenderingViewsTest::longAnswerJumpedThroughMakesOnlyTheRowsInSight()
{
    QString answer;
    for (int part = 0; answer.size() < 300'000; ++part)
        answer += QStringLiteral("Step %1 keeps the **cache** warm before the request.\n\n- the first item\n"
                                 "- the second item\n\n```python\ndef handler_%1(request):\n    return %1\n```\n\n")
                      .arg(part);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("answerText"), answer);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillet.Rendering\n"
                      "Flickable { id: scroll; width: 528; height: 300; contentHeight: column.height\n"
                      "  Column { id: column; width: scroll.width\n"
                      "    MarkdownMessageView { width: scroll.width; text: answerText; viewport: scroll } } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *scroll = qobject_cast<QQuickItem *>(root.get());
    QQuickWindow window;
    window.resize(560, 332);
    scroll->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grabWindow();
    auto *rows = root->findChild<VisibleRowsModel *>();
    QVERIFY(rows && rows->rowCount() > 0);
    int mostHeld = 0;
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, rows,
                     [&] { mostHeld = std::max(mostHeld, rows->rowCount()); });
    const auto drawn = [&](const QString &text) {
        window.grabWindow();
        for (QQuickItem *line : itemsNamed(window.contentItem(), QStringLiteral("proseLine")))
            if (line->property("text").toString().contains(text)) return true;
        return false;
    };

    // About 700 points of rows, in sight and just beyond, of some 5,000 in the answer.
    const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
    for (const qreal y : {end, 0.0, end / 2, end}) {
        scroll->setProperty("contentY", y);
        QTRY_VERIFY(rows->rowCount() > 0 && drawn(QStringLiteral("Step")));
        QVERIFY2(mostHeld < 80, qPrintable(QStringLiteral("%1 rows held at once, at %2").arg(mostHeld).arg(y)));
    }
}

void RenderingViewsTest::structuredAnswer()
{
    const auto payload = CodingPayload::fromJson(QJsonObject{
        {QStringLiteral("language"), QStringLiteral("TypeScript")},
        {QStringLiteral("code"), QStringLiteral("export function sum(values: number[]): number {\n"
                                                "    return values.reduce((a, b) => a + b, 0);\n"
                                                "}\n\nThe fix keeps the initial value so an empty list sums to 0.")},
        {QStringLiteral("prose"), QStringLiteral("`reduce` without a start value throws on an empty array.")}});
    QVERIFY(payload);

    ViewHarness harness(QStringLiteral("StructuredAssistantMessageView.qml"),
                        {{QStringLiteral("payload"), QVariant::fromValue(*payload)},
                         {QStringLiteral("isStreaming"), true},
                         {QStringLiteral("opaqueBackground"), true}});
    QQuickItem *view = harness.view();
    QVERIFY(view);
    QVERIFY(harness.settleAndSave(QStringLiteral("rendering-structured-streaming")));

    QQuickItem *panel = itemNamed(view, QStringLiteral("codePanel"));
    QQuickItem *prose = itemNamed(view, QStringLiteral("proseBody"));
    QVERIFY(panel->isVisible());
    QVERIFY(prose->isVisible());
    QCOMPARE(panel->property("color").value<QColor>(), OverlayTheme::codingPanelBackground());
    QCOMPARE(prose->y() - (panel->y() + panel->height()), 10.0);
    QQuickItem *block = itemNamed(panel, QStringLiteral("codeBlock"));
    QCOMPARE(sceneRect(block).left() - sceneRect(panel).left(), 10.0);
    QCOMPARE(itemsNamed(block, QStringLiteral("codeLine")).size(), 3);
    QCOMPARE(itemsNamed(block, QStringLiteral("codeLine")).first()->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(itemNamed(block, QStringLiteral("languageLabel"))->property("text").toString(),
             QStringLiteral("typescript"));
    // The sentence that trailed the code went to the explanation.
    const QList<QQuickItem *> proseLines = itemsNamed(prose, QStringLiteral("proseLine"));
    QCOMPARE(proseLines.size(), 2);

    view->setProperty("isStreaming", false);
    view->setProperty("opaqueBackground", false);
    QTRY_COMPARE(itemsNamed(itemNamed(view, QStringLiteral("codeBlock")), QStringLiteral("codeLine"))
                     .first()
                     ->property("textFormat")
                     .toInt(),
                 int(Qt::RichText));
    QCOMPARE(panel->property("color").value<QColor>(), QColor(Qt::transparent));
    QVERIFY(harness.settleAndSave(QStringLiteral("rendering-structured")));
}

QTEST_MAIN(RenderingViewsTest)
#include "tst_rendering_views.moc"
