// The capture-to-frame pipeline while listening, on a real audio server: the default output's monitor
// recorded through libpulse, converted to 16 kHz mono, gated into speech frames and spooled, while
// espeak-ng speech plays through paplay. Prints the process's CPU time as a share of one core.
// Needs a PulseAudio server: run it inside the test session, for example
//   scripts/lib/test-session.sh build/bench/bench_capture_pipeline 20
#include "CapturePipeline.h"

#include "transcription/PulseMonitorCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTask>

#include <cstdio>
#include <ctime>
#include <optional>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Usage {
    double cpu = 0;
    double elapsed = 0;
};

// Records the default output's monitor into `consumer` while paplay plays `file`, for at most `seconds`.
std::optional<Usage> listen(const QString &file, int seconds, SystemAudioCapturing::PCMHandler consumer)
{
    auto capture = PulseMonitorCapture::create(Clock::system());
    const auto started = QCoro::waitFor(capture->start(std::move(consumer)));
    if (!started) {
        std::fprintf(stderr, "capture did not start: %s\n", qPrintable(started.error().description()));
        return std::nullopt;
    }
    QProcess player;
    QElapsedTimer wall;
    const double cpuBefore = processCpuSeconds();
    wall.start();
    player.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=20"), file});
    while (player.state() != QProcess::NotRunning && wall.elapsed() < qint64(seconds) * 1000) {
        QCoreApplication::processEvents();
        player.waitForFinished(50);
    }
    const Usage usage{processCpuSeconds() - cpuBefore, double(wall.nsecsElapsed()) / 1e9};
    player.kill();
    player.waitForFinished();
    QCoro::waitFor(capture->stop());
    return usage;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, QByteArray(argv[1]).toInt()) : 20;

    QTemporaryDir dir;
    const QString speech = dir.filePath(QStringLiteral("speech.wav"));
    QString text;
    for (int i = 0; i < seconds / 2; ++i)
        text += QStringLiteral("What is your greatest strength? Tell me about a project you are proud of. ");
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), speech, text}) != 0) {
        std::fprintf(stderr, "espeak-ng could not make the speech\n");
        return 1;
    }

    // First the capture alone (a consumer that only counts), then the whole pipeline.
    qint64 bytesOnly = 0;
    qint64 buffers = 0;
    PCMBuffer format;
    const auto alone = listen(speech, seconds, [&](const PCMBuffer &b) {
        bytesOnly += b.data.size();
        ++buffers;
        format = {b.sampleRate, b.channels, b.sampleType, {}};
    });
    if (!alone) return 1;
    std::printf("%-40s %10.2f %% of one core (%.3f s CPU in %.1f s, %.1f MB delivered)\n", "capture alone",
                alone->cpu / alone->elapsed * 100, alone->cpu, alone->elapsed, double(bytesOnly) / 1e6);
    std::printf("%-40s %d Hz, %d channel(s), %.1f buffers a second\n", "delivered", format.sampleRate, format.channels,
                double(buffers) / alone->elapsed);

    bench::CapturePipeline pipeline;
    std::printf("gate: %s\n",
                pipeline.gate.usesModel() ? "voice-activity model" : "loudness fallback (model not loaded)");
    const auto whole = listen(speech, seconds, [&pipeline](const PCMBuffer &b) { pipeline.append(b); });
    if (!whole) return 1;
    QMutexLocker locker(&pipeline.lock);
    std::printf("%-40s %10.1f s of audio captured, %lld speech frames\n", "listened",
                double(pipeline.samples) / 16000.0, static_cast<long long>(pipeline.frames));
    std::printf("%-40s %10.2f %% of one core (%.3f s CPU in %.1f s)\n", "capture-to-frame pipeline",
                whole->cpu / whole->elapsed * 100, whole->cpu, whole->elapsed);
    return 0;
}
