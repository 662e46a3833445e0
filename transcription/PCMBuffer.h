#pragma once

#include <QByteArray>

// One captured block of interleaved samples together with its format.
struct PCMBuffer {
    enum class SampleType { float32, int16 };

    int sampleRate = 0;
    int channels = 0;
    SampleType sampleType = SampleType::float32;
    QByteArray data; // interleaved, native byte order

    int bytesPerSample() const { return sampleType == SampleType::float32 ? 4 : 2; }
    qsizetype frameCount() const { return channels > 0 ? data.size() / (qsizetype(bytesPerSample()) * channels) : 0; }
};
