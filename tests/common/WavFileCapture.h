#pragma once

#include "transcription/SystemAudioCapturing.h"

#include <QList>
#include <QStringList>

#include <optional>

// Reads a WAV file as 16-bit interleaved samples; absent when it cannot be read.
std::optional<PCMBuffer> readWav(const QString &path);
// Writes mono 16-bit samples; for fixtures made at test time.
bool writeWav(const QString &path, const PCMBuffer &buffer);
// Appends `ms` of digital silence in the buffer's own format.
void appendSilence(PCMBuffer &buffer, int ms);
// The sentences spoken by espeak-ng, each followed by `silenceMs` of silence; absent without espeak-ng.
std::optional<PCMBuffer> spokenSentences(const QString &folder, const QStringList &sentences, int silenceMs = 1600);
// The buffer cut into blocks of `chunkMs` (the last one shorter), as a capture delivers them.
QList<PCMBuffer> chunked(const PCMBuffer &buffer, int chunkMs);

// A capture backend that plays a prepared buffer: each feed() delivers the next stretch of audio from a
// delivery thread of its own, in blocks of 20 ms, and returns once they are delivered.
class WavFileCapture final : public SystemAudioCapturing {
public:
    explicit WavFileCapture(PCMBuffer audio);

    std::optional<CaptureError> failStart;
    int startCount = 0;
    int stopCount = 0;
    bool running() const { return m_running; }

    QCoro::Task<std::expected<void, CaptureError>> start(PCMHandler onPCM) override;
    QCoro::Task<> stop() override;

    void feed(int ms); // negative: all that is left
    bool atEnd() const { return m_next >= m_chunks.size(); }
    const QList<PCMBuffer> &chunks() const { return m_chunks; }
    qsizetype position() const { return m_next; }

private:
    QList<PCMBuffer> m_chunks;
    qsizetype m_next = 0;
    PCMHandler m_onPCM;
    bool m_running = false;
};
