/*
 * Meters text against a one-second window that the first message after the last one lapsed opens.
 * Each message is cut before it is counted, so an oversized one costs only what is kept of it. The
 * counters change on every call without a lock, so calls on one budget must not overlap.
 */
#include "transcription/TranscriptBudget.h"

#include "support/Text.h"

TranscriptBudget::Admission TranscriptBudget::admit(const QString &text, qint64 nowMs)
{
    // A clock set back opens a new window too; otherwise a spent window would go on refusing until
    // the clock caught up.
    if (!m_windowStartMs || nowMs - *m_windowStartMs >= 1000 || nowMs < *m_windowStartMs) {
        m_windowStartMs = nowMs;
        m_messages = 0;
        m_characters = 0;
        m_toldRefusal = false;
        m_toldCut = false;
    }
    Admission admission;
    const QString kept = cut(text);
    // A refusal adds nothing to the counts, so a shorter text may still fit: at 3'900 of 4'000,
    // 200 units are refused and 100 taken.
    if (m_messages >= m_limits.messagesPerSecond || m_characters + kept.size() > m_limits.charactersPerSecond) {
        if (!std::exchange(m_toldRefusal, true))
            admission.log = QStringLiteral("speech results past %1 a second or %2 characters a second are refused "
                                           "for the rest of this second")
                                .arg(m_limits.messagesPerSecond)
                                .arg(m_limits.charactersPerSecond);
        return admission;
    }
    ++m_messages;
    m_characters += kept.size();
    if (kept.size() < text.size() && !std::exchange(m_toldCut, true))
        admission.log =
            QStringLiteral("a speech result of %1 UTF-16 units cut to %2").arg(text.size()).arg(kept.size());
    admission.text = kept;
    return admission;
}

QString TranscriptBudget::cut(const QString &text)
{
    if (text.size() <= maxMessageCharacters) return text;
    // Looked at no further than twice the bound: a character made of endless combining marks is cut too.
    QString head = text.left(2 * maxMessageCharacters);
    // The cut by units can fall inside a surrogate pair; its first half alone is no character.
    if (head.back().isHighSurrogate()) head.chop(1);
    return Text::graphemePrefix(head, maxMessageCharacters);
}
