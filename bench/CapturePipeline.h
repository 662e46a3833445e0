#pragma once

// What the transcription service does with each buffer a capture delivers, for the capture harnesses:
// converted to 16 kHz mono, gated into speech frames and spooled, counting the audio and the frames.

#include "transcription/PCMConverter.h"
#include "transcription/STTAudioSpool.h"
#include "transcription/STTTrace.h"
#include "transcription/SileroGate.h"

#include <QElapsedTimer>
#include <QMutex>

namespace bench {

struct CapturePipeline {
    QMutex lock;
    PCMConverter converter;
    SileroGate gate = SileroGate::make();
    STTAudioSpool spool{8000, 1.25, STTTrace::shared()};
    QElapsedTimer clock;
    qint64 samples = 0; // speech-format samples delivered
    qint64 frames = 0;  // speech frames spooled

    CapturePipeline() { clock.start(); }

    void append(const PCMBuffer &buffer)
    {
        QMutexLocker locker(&lock);
        const auto converted = converter.convert(buffer);
        if (!converted) return;
        samples += converted->size();
        const auto now = quint64(clock.elapsed());
        for (const QByteArray &frame : gate.process(*converted, now).framesToSend) {
            spool.enqueue(frame, now);
            ++frames;
        }
        while (spool.dequeueSendable(now)) {
        }
    }
};

} // namespace bench
