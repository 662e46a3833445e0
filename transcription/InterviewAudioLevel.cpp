/*
 * Computes a loudness value between 0 and 1 from the raw bytes of a PCM buffer, reading float or
 * 16-bit samples.
 */
#include "transcription/InterviewAudioLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace InterviewAudioLevel {

double normalized(const PCMBuffer &buffer)
{
    const qsizetype frames = buffer.frameCount();
    if (frames == 0) return 0;
    // Stepping a whole interleaved frame at a time keeps the sum on the first channel.
    const qsizetype stride = qsizetype(buffer.bytesPerSample()) * buffer.channels;
    const char *data = buffer.data.constData();
    double sum = 0;
    for (qsizetype i = 0; i < frames; ++i) {
        double sample = 0;
        if (buffer.sampleType == PCMBuffer::SampleType::float32) {
            float value;
            // Copying the bytes out avoids a misaligned read.
            std::memcpy(&value, data + i * stride, sizeof value);
            sample = value;
        } else {
            // The captures deliver float; 16-bit audio is scaled to the same range.
            qint16 value;
            std::memcpy(&value, data + i * stride, sizeof value);
            sample = value / 32768.0;
        }
        sum += sample * sample;
    }
    // A root mean square of 0.05 gives 0.4; from 0.125 upwards the result is 1.
    return std::min(1.0, std::sqrt(sum / double(frames)) * 8);
}

} // namespace InterviewAudioLevel
