#pragma once

#include "transcription/PCMBuffer.h"

#include <QList>

#include <memory>

struct soxr;

// Brings captured buffers to the speech format: 16 kHz mono float samples. One converter serves one
// capture, so the resampler keeps its filter state from buffer to buffer; a change of input rate starts
// a new resampler. The converter reuses its own sample lists, so the audio thread does not allocate once
// they have grown to the usual buffer size.
class PCMConverter {
public:
    static constexpr int speechRate = 16'000;

    PCMConverter();
    ~PCMConverter();
    PCMConverter(const PCMConverter &) = delete;
    PCMConverter &operator=(const PCMConverter &) = delete;

    // The converted samples, valid until the next call; null when the buffer cannot be read (no channels,
    // unknown rate) or the resampler fails.
    const QList<float> *convert(const PCMBuffer &buffer);

private:
    struct SoxrDeleter {
        void operator()(soxr *s) const;
    };
    std::unique_ptr<soxr, SoxrDeleter> m_resampler;
    int m_inputRate = 0;
    QList<float> m_mono;
    QList<float> m_output;
};
