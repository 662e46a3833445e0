// How many speech frames per second the spool and the stream session take on one core: frames are
// enqueued and released through the spool's pacing and sent over a local web socket to a sink.
#include "transcription/STTAudioSpool.h"
#include "transcription/STTTrace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>

namespace {

// Counts only the frames the spool released, so frames that its pacing still holds at the end do
// not raise the result.
double spoolFramesPerSecond(int frames)
{
    STTAudioSpool spool(8000, 1.25, STTTrace::shared());
    const QByteArray frame(1024, 'x');
    QElapsedTimer timer;
    timer.start();
    // A made-up clock in milliseconds drives the pacing, so the loop never waits for real time to
    // pass.
    quint64 now = 0;
    int sent = 0;
    for (int i = 0; i < frames; ++i) {
        spool.enqueue(frame, now);
        while (auto f = spool.dequeueSendable(now))
            ++sent;
        now += 32;
    }
    return double(sent) / (double(timer.nsecsElapsed()) / 1e9);
}

// Sink and client share this thread and its event loop, so the time measured covers both ends of
// the connection.
double socketFramesPerSecond(int frames)
{
    QWebSocketServer server(QStringLiteral("sink"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress::LocalHost);
    int received = 0;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        QWebSocket *peer = server.nextPendingConnection();
        QObject::connect(peer, &QWebSocket::binaryMessageReceived, [&](const QByteArray &) { ++received; });
    });
    QWebSocket client;
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
    // open() returns before the handshake is done, and the handshake only moves on while events
    // are processed.
    while (client.state() != QAbstractSocket::ConnectedState)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    STTAudioSpool spool(8000, 1.25, STTTrace::shared());
    const QByteArray frame(1024, 'x');
    QElapsedTimer timer;
    timer.start();
    quint64 now = 0;
    for (int i = 0; i < frames; ++i) {
        spool.enqueue(frame, now);
        while (auto f = spool.dequeueSendable(now))
            client.sendBinaryMessage(f->pcm);
        now += 32;
        // Sending only queues data. Running the loop every 64 frames lets the socket write and the
        // sink read along the way, instead of the whole run piling up in memory.
        if (i % 64 == 0) QCoreApplication::processEvents();
    }
    // The time stops once the sink has counted every frame, not when the last one was queued.
    while (received < frames)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return double(frames) / (double(timer.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int frames = 200'000;
    std::printf("%-44s %14s\n", "path", "frames/s");
    std::printf("%-44s %14.0f\n", "spool enqueue + paced release", spoolFramesPerSecond(frames));
    std::printf("%-44s %14.0f\n", "spool + web socket send to a local sink", socketFramesPerSecond(frames / 4));
    // One frame stands for 32 ms of the clock above, and 1000 / 32 = 31.25.
    std::printf("(real time is 31.25 frames/s per stream)\n");
    return 0;
}
