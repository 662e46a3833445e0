// Time to re-render a 10 kB answer: per streamed delta (as the streaming view does on every update) and
// when finished, with the render caches cold and warm. The goal is well under one 16 ms frame.
// Then the cost of one streamed delta as the answer grows to 100 kB and 1 MB, with and without code
// blocks, in the body model and in the chat's message bubble inside a scroll view as the chat shows it,
// with the answer's start in view (the question pinned) and with its end in view (it must stay flat),
// then a 1 MB answer streamed in large deltas and settled in the bubble (the worst main thread step), each
// large delta's steps for a 1 MB paragraph without a line feed and a 1 MB unclosed code block (they must
// stay flat as the answer grows), and parsing hostile 1 MB answers (it must stay linear).
#include "app/ChatMessageListModel.h"
#include "rendering/AnswerBodyModel.h"
#include "rendering/CodeBlockModel.h"
#include "rendering/CodeHighlightCache.h"
#include "rendering/MessageMarkdownParser.h"
#include "rendering/MessageRenderCache.h"
#include "rendering/MessageRenderModel.h"
#include "rendering/ProseLineCache.h"
#include "support/Text.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>

#include <time.h>

namespace {

constexpr qsizetype answerSize = 10 * 1024;
constexpr qsizetype deltaSize = 24; // a typical streamed chunk
constexpr int repeats = 30;

QString answerText()
{
    const QString section = QStringLiteral(
        "The function below keeps a **running total** and returns early when the input is empty. It uses "
        "`reduce` with an explicit start value, which avoids the `TypeError` on empty arrays.\n"
        "\n"
        "- Validate the input first\n"
        "- Keep the accumulator **immutable**\n"
        "  - copy before you change it\n"
        "- Return the total\n"
        "\n"
        "```typescript\n"
        "export interface Order { id: string; amount: number; paid: boolean }\n"
        "\n"
        "export function totalPaid(orders: Order[]): number {\n"
        "    if (orders.length === 0) return 0; // nothing to add\n"
        "    return orders\n"
        "        .filter((order) => order.paid)\n"
        "        .reduce((sum, order) => sum + order.amount, 0);\n"
        "}\n"
        "\n"
        "const orders: Order[] = [{ id: \"a1\", amount: 12.5, paid: true }, { id: \"b2\", amount: 3, paid: false }];\n"
        "console.log(totalPaid(orders));\n"
        "```\n"
        "In Python the same reads:\n"
        "```python\n"
        "def total_paid(orders):\n"
        "    # Skip unpaid orders\n"
        "    return sum(order[\"amount\"] for order in orders if order[\"paid\"])\n"
        "```\n");
    QString text;
    while (text.size() < answerSize)
        text += section;
    return text;
}

struct Stats {
    double mean = 0, p50 = 0, p95 = 0, max = 0;
};

Stats statsOf(QList<double> microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    Stats stats;
    for (double value : microseconds)
        stats.mean += value;
    stats.mean /= double(microseconds.size());
    stats.p50 = microseconds.at(microseconds.size() / 2);
    stats.p95 = microseconds.at(std::min(microseconds.size() - 1, qsizetype(double(microseconds.size()) * 0.95)));
    stats.max = microseconds.last();
    return stats;
}

double timeOnce(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1000.0;
}

void printRow(const char *scenario, const Stats &stats)
{
    std::printf("%-58s %9.1f %9.1f %9.1f %9.1f\n", scenario, stats.mean, stats.p50, stats.p95, stats.max);
}

QString repeatedTo(const QString &piece, qsizetype size)
{
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

QList<QString> streamedPrefixes(const QString &text)
{
    QList<QString> prefixes;
    for (qsizetype end = deltaSize; end < text.size() + deltaSize; end += deltaSize)
        prefixes.append(text.left(end));
    return prefixes;
}

// The main thread's own processor time for one step: on a shared, loaded machine the wall time of a
// step mostly measures the wait for a core.
double threadCpuOnce(const std::function<void()> &work)
{
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1000.0;
    };
    const double start = now();
    work();
    return now() - start;
}

// The bench's chat made and shown in the window; null, with the component's error printed, when it fails.
QQuickItem *showChat(QQmlComponent &component, QQuickWindow &window)
{
    auto *chat = qobject_cast<QQuickItem *>(component.create());
    if (!chat) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    chat->setParentItem(window.contentItem());
    window.show();
    return chat;
}

// The engine and the window of the overlay's size a harness shows the chat in, and the chat made from
// `qml` (named `name` in messages).
struct ChatScene {
    ChatScene(const char *qml, const char *name)
        : chatComponent(&engine)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(560, 600);
        chatComponent.setData(qml, QUrl(QStringLiteral("qrc:/bench/") + QLatin1String(name)));
    }
    QQuickItem *show() { return showChat(chatComponent, window); }

    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent chatComponent;
};

// The main thread's processor time for one change and the frame that shows it. Objects deleted later
// go at the end, as the event loop deletes them.
double frameCpu(QQuickWindow &window, const std::function<void()> &change)
{
    return threadCpuOnce([&] {
        change();
        QCoreApplication::processEvents();
        window.grabWindow();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

// The chat's rows as the chat column shows them: the messages of the chat's list model, each in a
// message bubble, in a scroll view of the overlay's size; `followsEnd` keeps the end in view.
const char *const chatInAScrollView = R"(
        import QtQuick
        import Quillet.Chat
        Flickable {
            id: flick
            property alias messages: rows.model
            property string streamingID: ""
            property bool followsEnd: false
            width: 544
            height: 560
            contentWidth: width
            contentHeight: column.height + 16
            contentY: followsEnd ? Math.max(0, contentHeight - height) : 0
            clip: true
            Column {
                id: column
                y: 8
                width: 528
                spacing: 12
                Repeater {
                    id: rows
                    delegate: MessageBubble {
                        width: 528
                        viewport: flick
                        isLoading: flick.streamingID.length > 0
                        streamingAssistantID: flick.streamingID
                    }
                }
            }
        })";

// An answer, after its question when `asked`, in the chat's list model that `chat` shows: what the chat
// does with each flush of a streamed answer and at its end.
struct ChatFeed {
    ChatFeed(QQuickItem *shown, bool asked)
        : chat(shown)
    {
        if (asked) messages.append({QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("Show me the code.")});
        messages.append({QUuid::createUuid(), ChatMessage::Role::assistant, QString()});
        model.sync(messages);
        chat->setProperty("messages", QVariant::fromValue(static_cast<QObject *>(&model)));
        chat->setProperty("streamingID", messages.last().id.toString(QUuid::WithoutBraces));
    }
    void answer(const QString &text)
    {
        messages.last().text = text;
        model.sync(messages);
    }
    // The stream ends, or the answer is cut off.
    void finish(bool incomplete)
    {
        messages.last().incomplete = incomplete;
        model.sync(messages);
        chat->setProperty("streamingID", QString());
    }

    QQuickItem *chat;
    ChatMessageListModel model;
    QList<ChatMessage> messages;
};

// A 1 MB answer in the chat's bubble, as the app's event loop runs it: streamed in 16 deltas of 64 kB,
// then settled (the stream ends, or the answer is cut at the size limit) in the view that streamed it,
// against settling it the way the chat did before: a new finished view built from the whole text. The
// figures are the main thread's processor time per step: the window answers nothing else while one runs.
int largeAnswerSteps()
{
    QString sentences; // what the large answer of the fault-injection run sends: long lines, no line feed
    for (int i = 0; sentences.size() < 65'536; ++i)
        sentences += QStringLiteral("MARK %1 ").arg(i) + QString(2048, QLatin1Char('x')) + QStringLiteral(". ");
    const QList<std::pair<const char *, QString>> kinds{{"code", answerText()}, {"long lines", sentences}};
    ChatScene scene(chatInAScrollView, "Settle.qml");
    QQuickWindow &window = scene.window;
    QQmlComponent finishedView(&scene.engine,
                               QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Rendering/MarkdownMessageView.qml")));
    for (const auto &[kind, section] : kinds) {
        const QString whole = repeatedTo(section, 1'000'000);
        QQuickItem *chat = scene.show();
        if (!chat) return 1;
        ChatFeed feed(chat, false);
        const auto step = [&](const std::function<void()> &change) { return frameCpu(window, change); };
        QList<double> deltas;
        for (qsizetype end = 65'536; end < whole.size() + 65'536; end += 65'536) {
            const QString prefix = whole.left(end);
            deltas.append(step([&] { feed.answer(prefix); }));
        }
        const double settled = step([&] { feed.finish(true); });
        QThreadPool::globalInstance()->waitForDone(); // code highlighted off the main thread
        const double highlighted = step([] {});
        QQuickItem *rebuilt = nullptr;
        chat->setVisible(false);
        const double built = step([&] {
            rebuilt = qobject_cast<QQuickItem *>(finishedView.createWithInitialProperties(
                {{"text", whole}, {"width", 528}, {"viewport", QVariant::fromValue(chat)}}));
            rebuilt->setParentItem(window.contentItem());
        });
        const QByteArray label = QByteArray("1 MB answer, ") + kind;
        printRow((label + ": 64 kB delta, bubble + frame").constData(), statsOf(deltas));
        printRow((label + ": settled in place, bubble + frame").constData(), statsOf({settled}));
        printRow((label + ": its code highlighted, frame").constData(), statsOf({highlighted}));
        printRow((label + ": a new finished view (before), frame").constData(), statsOf({built}));
        delete rebuilt;
        delete chat;
    }
    return 0;
}

// One answer of 1,000,000 characters in two hard shapes, streamed in 64 kB deltas: a single paragraph
// with no line feed (the fault-injection run's large answer: its marker, a number and a 64 kB word per
// delta) and one code block whose fence never closes. Each delta's main-thread processor time, by step:
// the parse alone, the body model (parse, prose, rows), and the bubble with one frame drawn.
int largeAnswerDeltaSteps()
{
    constexpr qsizetype size = 1'000'000;
    constexpr qsizetype delta = 65'536;
    QString paragraph;
    for (int i = 0; paragraph.size() < size; ++i)
        paragraph += QStringLiteral("MARK1Q %1 ").arg(i) + QString(delta - 24, QLatin1Char('x')) + QStringLiteral(". ");
    paragraph.truncate(size);
    const QString code =
        QStringLiteral("```python\n") + repeatedTo(QStringLiteral("total = compute(total, step) + 1\n"), size);
    const QList<std::pair<const char *, QString>> shapes{{"one paragraph", paragraph},
                                                         {"unclosed code", code.left(size)}};
    ChatScene scene(chatInAScrollView, "Deltas.qml");
    QQuickWindow &window = scene.window;
    for (const auto &[shape, whole] : shapes) {
        QList<QString> prefixes;
        for (qsizetype end = delta; end < whole.size() + delta; end += delta)
            prefixes.append(whole.left(end));
        QList<double> parse;
        MessageMarkdownParser::GrowingSegments parsed;
        for (const QString &prefix : prefixes)
            parse.append(threadCpuOnce([&] { parsed = MessageMarkdownParser::segmentsAfter(prefix, parsed); }));
        QList<double> models;
        {
            CodeHighlightCache codes;
            ProseLineCache prose;
            AnswerBodyModel body(codes, prose);
            body.setUseHighlightedCode(false);
            for (const QString &prefix : prefixes)
                models.append(threadCpuOnce([&] { body.setText(prefix); }));
        }
        QQuickItem *chat = scene.show();
        if (!chat) return 1;
        ChatFeed feed(chat, false);
        QList<double> frames;
        for (const QString &prefix : prefixes)
            frames.append(frameCpu(window, [&] { feed.answer(prefix); }));
        delete chat;
        const QByteArray label = QByteArray("1 MB ") + shape + ", 64 kB delta: ";
        printRow((label + "parse").constData(), statsOf(parse));
        printRow((label + "body model").constData(), statsOf(models));
        printRow((label + "bubble + frame").constData(), statsOf(frames));
        printRow((label + "bubble + frame, last 4").constData(), statsOf(frames.sliced(frames.size() - 4)));
    }
    return 0;
}

// One long fenced code block streamed into the chat in pieces of 37 characters, each piece as the app's
// event loop runs a flush (the chat's list model takes the longer text, queued work is done, a frame is
// drawn), then finished. Per answer size: the main thread's processor time per piece (median, p99, max)
// and in all, and from the last piece to the answer shown finished (its code highlighted on the thread
// pool and applied, a frame drawn): the wall time and the main thread's processor time in it.
QString codeAnswer(qsizetype size)
{
    QString text = QStringLiteral("Here is the implementation:\n\n```python\n");
    for (int i = 0; text.size() < size; ++i) {
        switch (i % 4) {
        case 0:
            text += QStringLiteral("def step_%1(items, factor=%1):\n").arg(i);
            break;
        case 1:
            text += QStringLiteral("    total = compute(items[%1], factor) + 1  # running total\n").arg(i);
            break;
        case 2:
            text += QStringLiteral("    if total > %1: return \"done\"\n").arg(i * 7);
            break;
        default:
            text += QStringLiteral("    return total\n\n");
        }
    }
    return text + QStringLiteral("```\n");
}

// The code blocks of the answers shown under `item`: a repeater's rows are its children on screen only.
QList<CodeBlockModel *> codeBlocksUnder(QQuickItem *item)
{
    QList<CodeBlockModel *> blocks = item->findChildren<CodeBlockModel *>();
    for (QQuickItem *child : item->childItems())
        for (CodeBlockModel *block : codeBlocksUnder(child))
            if (!blocks.contains(block)) blocks.append(block);
    return blocks;
}

int codeStream(const QList<qsizetype> &sizes)
{
    constexpr qsizetype piece = 37;
    ChatScene scene(chatInAScrollView, "CodeStream.qml");
    QQuickWindow &window = scene.window;
    std::printf("%-22s %8s %8s %8s %8s %10s %11s %11s %11s\n", "code answer, 37-char", "pieces", "median", "p99", "max",
                "in all", "shown, wall", "shown, CPU", "its longest");
    std::printf("%-22s %8s %8s %8s %8s %10s %11s %11s %11s\n", "pieces", "", "ms", "ms", "ms", "ms", "ms", "ms",
                "step, ms");
    for (const qsizetype size : sizes) {
        const QString whole = codeAnswer(size);
        QQuickItem *chat = scene.show();
        if (!chat) return 1;
        ChatFeed feed(chat, true);
        QList<double> pieces;
        double total = 0;
        for (qsizetype end = piece; end < whole.size() + piece; end += piece) {
            const QString prefix = whole.left(end);
            const double us = frameCpu(window, [&] { feed.answer(prefix); });
            pieces.append(us);
            total += us;
        }
        // The stream ends: the bubble shows the finished answer, its code highlighted off the main thread.
        const auto highlighted = [chat] {
            const QList<CodeBlockModel *> blocks = codeBlocksUnder(chat);
            return !blocks.isEmpty() && std::all_of(blocks.cbegin(), blocks.cend(),
                                                    [](const CodeBlockModel *b) { return b->highlighted(); });
        };
        QElapsedTimer wall;
        wall.start();
        QList<double> shownSteps{frameCpu(window, [&] { feed.finish(false); })};
        while (!highlighted()) {
            QThread::msleep(1);
            shownSteps.append(threadCpuOnce([] { QCoreApplication::processEvents(); }));
        }
        shownSteps.append(frameCpu(window, [] {}));
        const double shownCpu = std::accumulate(shownSteps.cbegin(), shownSteps.cend(), 0.0);
        const double shownWall = double(wall.nsecsElapsed()) / 1e6;
        QList<std::pair<double, qsizetype>> slowest;
        for (qsizetype i = 0; i < pieces.size(); ++i)
            slowest.append({pieces.at(i), i});
        std::sort(slowest.begin(), slowest.end(), std::greater<>());
        std::sort(pieces.begin(), pieces.end());
        const auto at = [&pieces](double q) { return pieces.at(qsizetype(q * double(pieces.size() - 1))) / 1000; };
        std::printf("%-22s %8lld %8.3f %8.3f %8.3f %10.1f %11.1f %11.1f %11.1f\n",
                    qPrintable(QStringLiteral("%1 kB").arg(size / 1000)), qlonglong(pieces.size()), at(0.5), at(0.99),
                    pieces.last() / 1000, total / 1000, shownWall, shownCpu / 1000,
                    *std::max_element(shownSteps.cbegin(), shownSteps.cend()) / 1000);
        std::printf("%-22s slowest pieces (their number):", "");
        for (qsizetype i = 0; i < std::min<qsizetype>(4, slowest.size()); ++i)
            std::printf(" %.2f ms (#%lld)", slowest.at(i).first / 1000, qlonglong(slowest.at(i).second));
        // The first pieces make the answer's view, its code block and its first rows in sight.
        const auto later = std::find_if(slowest.cbegin(), slowest.cend(), [](const auto &p) { return p.second >= 16; });
        if (later != slowest.cend())
            std::printf("; after the 16th: %.2f ms (#%lld)", later->first / 1000, qlonglong(later->second));
        std::printf("\n");
        std::fflush(stdout);
        delete chat;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // `bench_rendering code [KB ...]`: one long code block streamed in 37-character pieces (16, 64, 111 KB).
    if (app.arguments().value(1) == QLatin1String("code")) {
        QList<qsizetype> sizes;
        for (const QString &kb : app.arguments().sliced(2))
            sizes.append(kb.toLongLong() * 1000);
        return codeStream(sizes.isEmpty() ? QList<qsizetype>{16'000, 64'000, 111'000} : sizes);
    }
    // `bench_rendering settle`: only the 1 MB answer's steps.
    if (app.arguments().contains(QStringLiteral("settle"))) {
        std::printf("%-58s %9s %9s %9s %9s\n", "scenario (main thread CPU, microseconds)", "mean", "p50", "p95", "max");
        return largeAnswerSteps() != 0 ? 1 : largeAnswerDeltaSteps();
    }

    const QString text = answerText();
    const QList<QString> prefixes = streamedPrefixes(text);
    std::printf("answer: %lld characters, %lld deltas of %lld characters\n\n", qlonglong(text.size()),
                qlonglong(prefixes.size()), qlonglong(deltaSize));
    std::printf("%-58s %9s %9s %9s %9s\n", "scenario (microseconds)", "mean", "p50", "p95", "max");

    // Streaming: every delta parses the whole text again and updates the body in place.
    {
        QList<double> parse;
        for (const QString &prefix : prefixes)
            parse.append(timeOnce([&] { MessageMarkdownParser::orderedSegments(prefix); }));
        printRow("streaming delta: parse only", statsOf(parse));

        CodeHighlightCache codes;
        ProseLineCache prose;
        AnswerBodyModel body(codes, prose);
        body.setUseHighlightedCode(false);
        QList<double> deltas;
        for (const QString &prefix : prefixes)
            deltas.append(timeOnce([&] { body.setText(prefix); }));
        printRow("streaming delta: parse + prose + view models", statsOf(deltas));
        printRow("  the last 40 deltas (text near 10 kB)", statsOf(deltas.sliced(deltas.size() - 40)));
    }

    // Streaming with the scene: the QML items updated and one frame drawn (software renderer).
    {
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(560, 1200);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Rendering/MarkdownMessageView.qml")));
        auto *view = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"streaming", true}}));
        if (!view) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        view->setParentItem(window.contentItem());
        view->setWidth(528);
        window.show();
        QList<double> frames;
        for (const QString &prefix : prefixes) {
            frames.append(timeOnce([&] {
                view->setProperty("text", prefix);
                window.grabWindow();
            }));
        }
        printRow("streaming delta: + QML items + one frame (software)", statsOf(frames));
        printRow("  the last 40 deltas (text near 10 kB)", statsOf(frames.sliced(frames.size() - 40)));
        delete view;
    }

    // Finished answer, caches cold: the background build, and the view with fresh caches.
    {
        QList<double> build;
        QList<double> coldView;
        for (int i = 0; i < repeats; ++i) {
            build.append(timeOnce([&] { MessageRenderModel::build(text); }));
            CodeHighlightCache codes;
            ProseLineCache prose;
            AnswerBodyModel body(codes, prose);
            coldView.append(timeOnce([&] { body.setText(text); }));
        }
        printRow("finished: render model build (background thread)", statsOf(build));
        printRow("finished, caches cold: parse + highlight + prose + views", statsOf(coldView));
    }

    // Finished answer, caches warm: the model was stored when the answer finished.
    {
        CodeHighlightCache codes;
        ProseLineCache prose;
        MessageRenderCache renders(codes);
        renders.store(MessageRenderModel::build(text), text);
        AnswerBodyModel warmUp(codes, prose);
        warmUp.setText(text);

        QList<double> redraw;
        QList<double> freshView;
        for (int i = 0; i < repeats; ++i) {
            redraw.append(timeOnce([&] {
                for (const MessageSegment &segment : MessageMarkdownParser::orderedSegments(text)) {
                    if (segment.isCode()) {
                        warmUp.highlightCache(segment.language, segment.body);
                    } else {
                        warmUp.resolvedProseLines(Text::trimmed(segment.text, Text::Trim::whitespacesAndNewlines));
                    }
                }
            }));
            AnswerBodyModel body(codes, prose);
            freshView.append(timeOnce([&] { body.setText(text); }));
        }
        printRow("finished, caches warm: redraw (parse + cache lookups)", statsOf(redraw));
        printRow("finished, caches warm: new view (parse + lookups + views)", statsOf(freshView));
    }

    // One streamed delta of 24 characters as the answer grows, for an answer of prose and code blocks and
    // for one of prose alone (lists and paragraphs, no fence): the body model alone, then the chat's
    // message bubble in a scroll view of the overlay's size, with one frame drawn. In view is either the
    // answer's start (the question stays pinned while the answer streams below) or its end (after
    // "Scroll to latest", the view kept at the bottom).
    {
        QString proseSection;
        for (int i = 0; i < 8; ++i)
            proseSection += QStringLiteral("Step %1 keeps a **running total** and returns early on `[]`.\n"
                                           "- validate the input\n  - copy before changing\n\n")
                                .arg(i);
        const QList<std::pair<const char *, QString>> kinds{{"code", answerText()}, {"prose", proseSection}};
        ChatScene scene(chatInAScrollView, "Chat.qml");
        QQuickWindow &window = scene.window;
        for (const auto &[kind, section] : kinds) {
            for (const qsizetype size : {qsizetype(10'000), qsizetype(100'000), qsizetype(1'000'000)}) {
                const QString whole = repeatedTo(section, size + 20 * deltaSize);
                CodeHighlightCache codes;
                ProseLineCache prose;
                AnswerBodyModel body(codes, prose);
                body.setUseHighlightedCode(false);
                body.setText(whole.left(size - deltaSize));
                body.setText(whole.left(size));
                QList<double> models;
                for (int i = 1; i <= 20; ++i) {
                    const QString prefix = whole.left(size + i * deltaSize);
                    models.append(timeOnce([&] { body.setText(prefix); }));
                }
                const QByteArray label = QByteArray::number(size / 1000) + " kB " + kind;
                printRow(("delta at " + label + ": parse + prose + view models").constData(), statsOf(models));

                for (const bool followsEnd : {false, true}) {
                    auto *chat = qobject_cast<QQuickItem *>(scene.chatComponent.create());
                    if (!chat) {
                        std::fprintf(stderr, "%s\n", qPrintable(scene.chatComponent.errorString()));
                        return 1;
                    }
                    chat->setParentItem(window.contentItem());
                    chat->setProperty("followsEnd", followsEnd);
                    window.show();
                    ChatFeed feed(chat, false);
                    // Each delta as the app's event loop runs it: the text set, queued work done, a frame.
                    const auto deliver = [&](const QString &text) {
                        feed.answer(text);
                        QCoreApplication::processEvents();
                        window.grabWindow();
                        QCoreApplication::processEvents();
                    };
                    deliver(whole.left(size - deltaSize));
                    deliver(whole.left(size));
                    QList<double> frames;
                    for (int i = 1; i <= 20; ++i) {
                        const QString prefix = whole.left(size + i * deltaSize);
                        frames.append(timeOnce([&] { deliver(prefix); }));
                    }
                    printRow(("delta at " + label +
                              (followsEnd ? ": + bubble, end in view, frame" : ": + bubble, start in view, frame"))
                                 .constData(),
                             statsOf(frames));
                    delete chat;
                }
            }
        }
    }

    if (largeAnswerSteps() != 0 || largeAnswerDeltaSteps() != 0) return 1;

    // Hostile answers of 1 MB, parsed once each.
    {
        constexpr qsizetype hostileSize = 1'000'000;
        const QList<std::pair<const char *, QString>> answers{
            {"1 MB: fences on one line, no line feed", repeatedTo(QStringLiteral("```"), hostileSize)},
            {"1 MB: \"Use ```js a()``` or \" on one line",
             repeatedTo(QStringLiteral("Use ```js a()``` or "), hostileSize)},
            {"1 MB: one unclosed fence",
             QStringLiteral("Intro\n```python\n") + repeatedTo(QStringLiteral("x = compute(x) + 1\n"), hostileSize)},
            {"1 MB: unbalanced backticks", repeatedTo(QStringLiteral("a ` b `` c ```` d "), hostileSize)},
        };
        for (const auto &[label, answer] : answers) {
            QList<double> parse;
            for (int i = 0; i < 3; ++i)
                parse.append(timeOnce([&] { MessageMarkdownParser::orderedSegments(answer); }));
            printRow(label, statsOf(parse));
        }
    }

    std::printf("\none frame: 16000 microseconds\n");
    return 0;
}
