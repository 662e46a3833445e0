#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

struct ps_decoder_s;

namespace devcloud {

// One PocketSphinx decoder over a stream of 16 kHz mono signed 16-bit little-endian samples. The stream
// is cut into utterances where the decoder's own voice-activity detection hears speech end, or where the
// owner says so (no audio for a while). One thread at a time; make one per stream.
class SpeechRecognizer {
public:
    struct Update {
        std::optional<QString> partial; // the running utterance's hypothesis, when it changed
        QStringList finals;             // utterances that ended inside this piece of audio
    };

    // The US English model that Debian's pocketsphinx-en-us installs.
    static QString defaultModelDir();

    explicit SpeechRecognizer(const QString &modelDir = defaultModelDir());
    ~SpeechRecognizer();
    SpeechRecognizer(const SpeechRecognizer &) = delete;
    SpeechRecognizer &operator=(const SpeechRecognizer &) = delete;

    bool isValid() const { return m_decoder != nullptr; }
    // The decoder's voice-activity detection hears speech at the end of the audio read so far.
    bool inSpeech() const;

    // Reads the samples (an odd trailing byte waits for the next piece); the bytes are never written.
    Update feed(QByteArrayView pcm);
    // Ends the running utterance: its final text, or nothing when no words were heard.
    std::optional<QString> endUtterance();

    // The finals of a whole recording, its last utterance ended at its end as a pause would end it. The
    // decoder adapts to the voice and the silence it hears, so recordings decoded one after another by
    // one recogniser are heard as a stream would hear them in that order.
    QStringList decode(QByteArrayView pcm);
    // The same with a decoder of its own.
    static QStringList decodeAll(QByteArrayView pcm, const QString &modelDir = defaultModelDir());

private:
    std::optional<QString> finishUtterance();
    QString hypothesis() const;

    ps_decoder_s *m_decoder = nullptr;
    bool m_heardSpeech = false; // the running utterance has had speech
    QString m_lastPartial;
    std::optional<char> m_carry; // the first byte of a sample split between two pieces
};

} // namespace devcloud
