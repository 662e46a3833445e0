/*
 * Feeds raw audio bytes to a PocketSphinx decoder and hands back text, both while an utterance
 * runs and when it ends. The constructor opens the first utterance, and finishUtterance closes one
 * and opens the next at once, so a loaded decoder can take audio between any two calls. feed joins
 * bytes into samples, passes them on in steps and ends an utterance when speech turns to silence;
 * endUtterance does so at the caller's word. If the model fails to load, m_decoder stays null and
 * the public calls give empty results.
 */
#include "devcloud/SpeechRecognizer.h"

#include "devcloud/DevCloudLogging.h"

#include <QDir>
#include <QMutex>
#include <QtEndian>

#include <pocketsphinx.h>

#include <vector>

namespace devcloud {

namespace {

// Loading a model sets the library's process-wide log target: one decoder is made or freed at a time.
QMutex &decoderLifeMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString SpeechRecognizer::defaultModelDir()
{
    return QStringLiteral(QUILLET_POCKETSPHINX_MODEL_DIR "/en-us");
}

SpeechRecognizer::SpeechRecognizer(const QString &modelDir)
{
    const QByteArray hmm = QDir(modelDir).filePath(QStringLiteral("en-us")).toLocal8Bit();
    const QByteArray lm = QDir(modelDir).filePath(QStringLiteral("en-us.lm.bin")).toLocal8Bit();
    const QByteArray dict = QDir(modelDir).filePath(QStringLiteral("cmudict-en-us.dict")).toLocal8Bit();
    // Held until the constructor returns, so it also covers the ps_free after a failed start.
    QMutexLocker lock(&decoderLifeMutex());
    // Narrower search than the library's defaults, so that a loaded machine still keeps up with live audio.
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), "-logfn", "/dev/null", "-pl_window", "10", "-topn", "2",
                                   "-maxhmmpf", "3000", "-maxwpf", "5", "-fwdflat", "no", "-bestpath", "no", nullptr);
    if (!config) {
        qCWarning(lcDevCloud) << "speech recogniser: cannot read its settings or model in" << modelDir;
        return;
    }
    m_decoder = ps_init(config);
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!m_decoder || ps_start_utt(m_decoder) < 0) {
        qCWarning(lcDevCloud) << "speech recogniser: cannot load the model in" << modelDir;
        if (m_decoder) ps_free(m_decoder);
        m_decoder = nullptr;
    }
}

SpeechRecognizer::~SpeechRecognizer()
{
    if (!m_decoder) return;
    QMutexLocker lock(&decoderLifeMutex());
    ps_free(m_decoder);
}

bool SpeechRecognizer::inSpeech() const
{
    return m_decoder && ps_get_in_speech(m_decoder);
}

QString SpeechRecognizer::hypothesis() const
{
    const char *text = ps_get_hyp(m_decoder, nullptr);
    return text ? QString::fromUtf8(text).simplified() : QString();
}

SpeechRecognizer::Update SpeechRecognizer::feed(QByteArrayView pcm)
{
    Update update;
    if (!m_decoder || pcm.isEmpty()) return update;
    std::vector<int16> samples;
    samples.reserve(size_t(pcm.size() / 2 + 1));
    qsizetype at = 0;
    // For pieces of 3 and 5 bytes, the first gives one sample and leaves a byte over; the second
    // pairs that byte with its own first one, then reads its other 4 bytes as two samples.
    if (m_carry) {
        const char pair[2] = {*m_carry, pcm[0]};
        samples.push_back(qFromLittleEndian<qint16>(pair));
        m_carry.reset();
        at = 1;
    }
    for (; at + 1 < pcm.size(); at += 2)
        samples.push_back(qFromLittleEndian<qint16>(pcm.data() + at));
    if (at < pcm.size()) m_carry = pcm[at];

    // Fed in pieces of at most 32 ms, so that an utterance ending inside a long piece ends there.
    constexpr size_t step = 512;
    for (size_t offset = 0; offset < samples.size(); offset += step) {
        const size_t count = std::min(step, samples.size() - offset);
        ps_process_raw(m_decoder, samples.data() + offset, count, FALSE, FALSE);
        const bool inSpeech = ps_get_in_speech(m_decoder);
        if (inSpeech) m_heardSpeech = true;
        // Silence before any speech ends nothing. finishUtterance clears the flag, so further
        // silent steps of the same pause do not end another utterance.
        if (!inSpeech && m_heardSpeech) {
            if (auto text = finishUtterance()) update.finals.append(*text);
        }
    }
    // By now the flag speaks for the utterance still open, so the partial is never the text of one
    // that has just gone into the finals.
    if (m_heardSpeech) {
        const QString partial = hypothesis();
        if (!partial.isEmpty() && partial != m_lastPartial) {
            m_lastPartial = partial;
            update.partial = partial;
        }
    }
    return update;
}

std::optional<QString> SpeechRecognizer::endUtterance()
{
    if (!m_decoder) return std::nullopt;
    // Also without speech: the next utterance starts clean, not after the silence of this pause.
    return finishUtterance();
}

std::optional<QString> SpeechRecognizer::finishUtterance()
{
    // The order matters: the hypothesis is final only after the end, and starting the next
    // utterance discards it.
    ps_end_utt(m_decoder);
    const QString text = hypothesis();
    ps_start_utt(m_decoder);
    m_heardSpeech = false;
    m_lastPartial.clear();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QStringList SpeechRecognizer::decode(QByteArrayView pcm)
{
    // Only the finals are kept from feed; words still open at the end of the recording come out
    // through endUtterance.
    QStringList finals = feed(pcm).finals;
    if (auto last = endUtterance()) finals.append(*last);
    return finals;
}

QStringList SpeechRecognizer::decodeAll(QByteArrayView pcm, const QString &modelDir)
{
    return SpeechRecognizer(modelDir).decode(pcm);
}

} // namespace devcloud
