// The speech gate's cost per 32 ms window, model run included, and the capture-to-frame path
// (conversion from 48 kHz stereo, gate, spool) as a share of one core in real time.
#include "BenchSupport.h"

#include "transcription/PCMConverter.h"
#include "transcription/STTAudioSpool.h"
#include "transcription/STTTrace.h"
#include "transcription/SileroGate.h"
#include "transcription/SileroVAD.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The model's load and what it adds to the resident memory.
    const qint64 residentBefore = bench::residentKiB();
    QElapsedTimer timer;
    timer.start();
    SileroGate gate = SileroGate::make();
    QList<float> window(SileroGate::windowSamples, 0.0f);
    gate.process(window, 0);
    std::printf("gate: %s; loaded in %.1f ms, resident memory +%.1f MB\n",
                gate.usesModel() ? "voice-activity model" : "loudness fallback (model not loaded)",
                double(timer.nsecsElapsed()) / 1e6, double(bench::residentKiB() - residentBefore) / 1024.0);

    const int windows = 3000;
    timer.restart();
    for (int w = 0; w < windows; ++w) {
        for (int i = 0; i < window.size(); ++i)
            window[i] = float(0.3 * std::sin(2 * M_PI * 220 * (w * 512 + i) / 16000.0));
        gate.process(window, quint64(w) * 32);
    }
    const double perWindowUs = double(timer.nsecsElapsed()) / 1e3 / windows;
    std::printf("%-40s %10.1f us  (%.2f%% of the window's 32 ms)\n", "gate per window", perWindowUs,
                perWindowUs / 320.0);

    // The voice model's runs alone, in CPU time.
    if (auto vad = SileroVAD::load()) {
        QList<float> frame(576, 0.0f);
        double best = 0;
        for (int round = 0; round < 3; ++round) {
            const qint64 start = bench::cpuNs(CLOCK_THREAD_CPUTIME_ID);
            for (int w = 0; w < windows; ++w) {
                for (int i = 0; i < frame.size(); ++i)
                    frame[i] = float(0.3 * std::sin(2 * M_PI * 220 * (w * 512 + i) / 16000.0));
                vad->probability(frame);
            }
            const double us = double(bench::cpuNs(CLOCK_THREAD_CPUTIME_ID) - start) / 1e3 / windows;
            best = round == 0 ? us : std::min(best, us);
        }
        std::printf("%-40s %10.1f us of CPU per run (best of 3 rounds of %d)\n", "model alone", best, windows);
    }

    // 60 s of 48 kHz stereo 16-bit audio in 10 ms buffers, as a capture delivers it.
    PCMConverter converter;
    SileroGate pathGate = SileroGate::make();
    STTAudioSpool spool(8000, 1.25, STTTrace::shared());
    PCMBuffer buffer{48000, 2, PCMBuffer::SampleType::int16, QByteArray(480 * 4, '\0')};
    const int buffers = 6000;
    timer.restart();
    for (int b = 0; b < buffers; ++b) {
        for (int i = 0; i < 480; ++i) {
            const auto v = qint16(8000 * std::sin(2 * M_PI * 180 * (b * 480 + i) / 48000.0));
            std::memcpy(buffer.data.data() + i * 4, &v, 2);
            std::memcpy(buffer.data.data() + i * 4 + 2, &v, 2);
        }
        if (auto converted = converter.convert(buffer))
            for (const QByteArray &frame : pathGate.process(*converted, quint64(b) * 10).framesToSend)
                spool.enqueue(frame, quint64(b) * 10);
        while (spool.dequeueSendable(quint64(b) * 10)) {
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-40s %10.2f %% of one core (60 s of audio in %.2f s)\n", "capture-to-frame path",
                seconds / 60.0 * 100, seconds);

    // The converter alone on the same audio, in CPU time (when the server does not resample for us).
    PCMConverter alone;
    timespec t0{};
    timespec t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    for (int b = 0; b < buffers; ++b)
        alone.convert(buffer);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    const double cpu = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    std::printf("%-40s %10.3f %% of one core (48 kHz stereo to 16 kHz mono)\n", "converter alone", cpu / 60.0 * 100);
    return 0;
}
