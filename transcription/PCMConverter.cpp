/*
 * Averages each buffer to mono floats, then hands them back directly at 16 kHz or passes them
 * through a streaming resampler. The pointer returned leads to one of the converter's own lists,
 * which the next call overwrites. Buffers must arrive in capture order, one call at a time, since
 * the resampler carries filter state between them.
 */
#include "transcription/PCMConverter.h"

#include <soxr.h>

#include <cmath>
#include <cstring>

namespace {

// Mono float in -1...1 into `mono`; not-a-number samples become silence rather than full-scale clicks.
void downmix(const PCMBuffer &buffer, QList<float> &mono)
{
    const qsizetype frames = buffer.frameCount();
    const int channels = buffer.channels;
    mono.resize(frames);
    float *out = mono.data();
    const char *bytes = buffer.data.constData();
    for (qsizetype f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
            const qsizetype index = f * channels + c;
            float x;
            if (buffer.sampleType == PCMBuffer::SampleType::float32) {
                // Copied bytewise because the byte array is not typed as samples.
                std::memcpy(&x, bytes + index * 4, 4);
                if (!std::isfinite(x)) x = 0;
            } else {
                qint16 v;
                std::memcpy(&v, bytes + index * 2, 2);
                // Maps -32768 to exactly -1 and 32767 to just under 1.
                x = float(v) / 32768.0f;
            }
            sum += x;
        }
        // The average keeps the range: 0.8 and 0.4 give 0.6, where a sum would exceed 1.
        out[f] = sum / float(channels);
    }
}

} // namespace

void PCMConverter::SoxrDeleter::operator()(soxr *s) const
{
    soxr_delete(s);
}

PCMConverter::PCMConverter() = default;
PCMConverter::~PCMConverter() = default;

const QList<float> *PCMConverter::convert(const PCMBuffer &buffer)
{
    if (buffer.channels <= 0 || buffer.sampleRate <= 0) return nullptr;
    downmix(buffer, m_mono);
    if (buffer.sampleRate == speechRate) return &m_mono;

    if (!m_resampler || m_inputRate != buffer.sampleRate) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
        m_resampler.reset(soxr_create(buffer.sampleRate, speechRate, 1, &error, &io, &quality, nullptr));
        if (error || !m_resampler) {
            m_resampler.reset();
            return nullptr;
        }
        // Recorded only on success; after a failure the empty resampler makes the next buffer try
        // again.
        m_inputRate = buffer.sampleRate;
    }
    // 640 samples at 32 kHz give 320 + 256 = 576; the margin leaves room for samples the filter
    // held back earlier.
    const size_t capacity = size_t(double(speechRate) / buffer.sampleRate * double(m_mono.size())) + 256;
    m_output.resize(qsizetype(capacity));
    size_t used = 0;
    size_t produced = 0;
    if (soxr_process(m_resampler.get(), m_mono.constData(), size_t(m_mono.size()), &used, m_output.data(), capacity,
                     &produced))
        return nullptr;
    // Can be empty while the filter fills, which is still a success and not null.
    m_output.resize(qsizetype(produced));
    return &m_output;
}
