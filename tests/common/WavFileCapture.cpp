/*
 * Loads, writes, pads and cuts 16-bit PCM through libsndfile, and replays a prepared buffer as a
 * capture backend. The constructor cuts the audio into 20 ms blocks, start() keeps the handler,
 * and feed() passes it the next blocks until stop() drops it. The play position outlives stop(),
 * so a later start() goes on where the last one ended.
 */
#include "WavFileCapture.h"

#include <QProcess>
#include <QStandardPaths>

#include <sndfile.h>

#include <thread>

std::optional<PCMBuffer> readWav(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (!file) return std::nullopt;
    PCMBuffer buffer{info.samplerate, info.channels, PCMBuffer::SampleType::int16, {}};
    // Two bytes per sample: one second of 16 kHz mono is 16000 * 1 * 2 = 32000 bytes.
    buffer.data.resize(qsizetype(info.frames) * info.channels * 2);
    const sf_count_t read = sf_readf_short(file, reinterpret_cast<short *>(buffer.data.data()), info.frames);
    sf_close(file);
    // Cuts off the unread tail when the file holds fewer frames than its header says.
    buffer.data.resize(qsizetype(read) * info.channels * 2);
    return buffer;
}

bool writeWav(const QString &path, const PCMBuffer &buffer)
{
    SF_INFO info{};
    info.samplerate = buffer.sampleRate;
    info.channels = buffer.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!file) return false;
    const sf_count_t frames = buffer.frameCount();
    const bool ok = sf_writef_short(file, reinterpret_cast<const short *>(buffer.data.constData()), frames) == frames;
    sf_close(file);
    return ok;
}

void appendSilence(PCMBuffer &buffer, int ms)
{
    // Whole frames, widened before multiplying: 1600 ms at 16 kHz is 25600 frames.
    const qsizetype frames = qsizetype(buffer.sampleRate) * ms / 1000;
    buffer.data.append(QByteArray(frames * buffer.channels * buffer.bytesPerSample(), '\0'));
}

QList<PCMBuffer> chunked(const PCMBuffer &buffer, int chunkMs)
{
    const qsizetype frameBytes = qsizetype(buffer.channels) * buffer.bytesPerSample();
    // Dividing before multiplying by the frame size keeps cuts between frames: 20 ms at 11025 Hz
    // is 220 frames. The result must not be zero, or the loop would not advance.
    const qsizetype chunkBytes = qsizetype(buffer.sampleRate) * chunkMs / 1000 * frameBytes;
    QList<PCMBuffer> chunks;
    for (qsizetype at = 0; at < buffer.data.size(); at += chunkBytes) {
        PCMBuffer chunk = buffer;
        chunk.data = buffer.data.mid(at, chunkBytes);
        chunks.append(chunk);
    }
    return chunks;
}

WavFileCapture::WavFileCapture(PCMBuffer audio)
    : m_chunks(chunked(audio, 20))
{
}

QCoro::Task<std::expected<void, CaptureError>> WavFileCapture::start(PCMHandler onPCM)
{
    ++startCount;
    if (failStart) co_return std::unexpected(*failStart);
    m_onPCM = std::move(onPCM);
    m_running = true;
    co_return {};
}

QCoro::Task<> WavFileCapture::stop()
{
    ++stopCount;
    m_running = false;
    m_onPCM = {};
    co_return;
}

void WavFileCapture::feed(int ms)
{
    if (!m_running) return;
    // Rounds down to whole blocks, so 50 ms plays two, and stops at the end of the audio.
    const qsizetype count = ms < 0 ? m_chunks.size() - m_next : std::min<qsizetype>(ms / 20, m_chunks.size() - m_next);
    std::thread delivery([this, count] {
        for (qsizetype i = 0; i < count; ++i)
            m_onPCM(m_chunks.at(m_next + i));
    });
    // The handler runs on the other thread, but joining here means m_next never changes while that
    // thread reads it.
    delivery.join();
    m_next += count;
}

std::optional<PCMBuffer> spokenSentences(const QString &folder, const QStringList &sentences, int silenceMs)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (espeak.isEmpty()) return std::nullopt;
    std::optional<PCMBuffer> all;
    for (int i = 0; i < sentences.size(); ++i) {
        const QString path = folder + QStringLiteral("/speech%1.wav").arg(i);
        if (QProcess::execute(espeak, {QStringLiteral("-w"), path, sentences.at(i)}) != 0) return std::nullopt;
        auto part = readWav(path);
        if (!part) return std::nullopt;
        appendSilence(*part, silenceMs);
        // The first sentence sets the format and later ones add bare bytes, so all must share rate
        // and channels.
        if (!all)
            all = part;
        else
            all->data.append(part->data);
    }
    return all;
}
