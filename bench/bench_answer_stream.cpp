// Answer stream costs on one core:
//  1. parsing: bytes of a server-sent event stream, arriving in network-sized pieces, cut into lines and
//     read into deltas (nanoseconds per streamed event);
//  2. the client's added latency: from the moment the first bytes of the streamed body are in the reply
//     to the moment the first delta reaches the caller (an answer from the in-process cloud stand-in).
// Usage: bench_answer_stream [answers]   (default 200)

#include "AccountFixture.h"
#include "BenchSupport.h"

#include "assist/AssistEventLineReader.h"
#include "assist/AssistStreamReader.h"
#include "assist/CloudAssistClient.h"
#include "assist/ServerCapabilities.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The closing event and the [DONE] line carry no delta, so a reader must find exactly `events`
// deltas in the body.
QByteArray eventStream(int events)
{
    QByteArray body;
    for (int n = 0; n < events; ++n) {
        const QJsonObject event{{"delta", QStringLiteral("word%1 and a few more words, ").arg(n)}};
        body += "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
    }
    body += "data: {\"done\":true,\"model\":\"bench\",\"input_tokens\":10,\"output_tokens\":20}\n\ndata: [DONE]\n\n";
    return body;
}

void benchParsing()
{
    constexpr int events = 20'000;
    constexpr int rounds = 10;
    const QByteArray body = eventStream(events);
    std::printf("%-44s %12s\n", "parsing (piece size)", "ns / event");
    // An event here takes about 50 bytes: most 64-byte pieces end inside one, which makes the line
    // reader carry the rest over, while a 16384-byte piece holds some 300 whole events.
    for (const qsizetype piece : {qsizetype(64), qsizetype(1400), qsizetype(16384)}) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            // Both readers keep state across pieces, so each round starts with new ones.
            AssistEventLineReader lines;
            AssistStreamReader reader(0);
            qsizetype delivered = 0;
            for (qsizetype at = 0; at < body.size(); at += piece)
                for (const QByteArray &line :
                     lines.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at))))
                    delivered += reader.readLine(line, 1).deltas.size();
            const auto result = reader.finish(2, std::nullopt);
            // A round that lost or split a delta must not count as a fast one.
            if (!result || delivered != events) qFatal("the stream did not parse");
            // The fastest round is kept, because interruptions by other work can only lengthen a
            // round.
            best = std::min(best, timer.nsecsElapsed());
        }
        // The closing lines are timed too but not counted as events; with 20,000 events their
        // share is negligible. A best round of 4,000,000 ns prints as 200.
        std::printf("%-44s %12.0f\n", qPrintable(QStringLiteral("  %1-byte pieces").arg(piece)), double(best) / events);
    }
}

void benchFirstDelta(int answers)
{
    AccountFixture fixture;
    if (!fixture.signIn()) qFatal("sign-in against the stand-in failed");
    ServerCapabilities capabilities(*fixture.defaults);
    QElapsedTimer clock;
    clock.start();
    // Shares `clock` with the delta callback below, so that the two times can be subtracted. It
    // resets its first-bytes time at each request, so no value is left over from the previous
    // answer.
    bench::TimingNetwork network(clock);
    CloudAssistClient client(*fixture.auth, network, fixture.clock, capabilities);
    QList<double> added;
    for (int n = 0; n < answers; ++n) {
        qint64 firstDeltaNs = -1;
        CloudAssistClient::Callbacks callbacks;
        // Captures locals by reference, which holds because waitFor() below runs the event loop
        // until the answer is complete, within the same iteration.
        callbacks.onDelta = [&](const QString &) {
            if (firstDeltaNs < 0) firstDeltaNs = clock.nsecsElapsed();
        };
        AssistRequest request;
        request.message = QStringLiteral("Question %1?").arg(n);
        request.speedMode = QStringLiteral("flash");
        auto task = client.complete(request, callbacks);
        const auto outcome = QCoro::waitFor(task);
        if (!outcome || firstDeltaNs < 0 || network.firstBytesNs < 0) qFatal("an answer failed");
        // Nanoseconds to microseconds: bytes at 1,000,000 and a delta at 1,250,000 give 250.
        added.append(double(firstDeltaNs - network.firstBytesNs) / 1000.0);
    }
    // With 200 answers the sorted values at index 99 and 179 become the median and p90, as the
    // fractional index is cut off.
    const bench::Spread spread = bench::spreadOf(added);
    std::printf("\n%-44s %12s %10s %10s\n", "first bytes -> first delta (us)", "median", "p90", "max");
    std::printf("%-44s %12.1f %10.1f %10.1f\n", qPrintable(QStringLiteral("  %1 streamed answers").arg(answers)),
                spread.median, spread.p90, spread.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi() gives 0 for text that is not a number, which is raised to one answer.
    const int answers = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    benchParsing();
    benchFirstDelta(answers);
    return 0;
}
