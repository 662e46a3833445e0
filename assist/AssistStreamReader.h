#pragma once

#include "assist/AssistResult.h"
#include "assist/CloudAssistError.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>

#include <expected>
#include <optional>

// A piece of answer text to hand to the caller as it arrives.
struct AssistStreamDelta {
    enum class Kind { plain, code, prose };
    Kind kind = Kind::plain;
    QString text;

    bool operator==(const AssistStreamDelta &) const = default;
};

// The reading state of one streamed attempt, fed one line of the event stream at a time. Values in,
// values out: the caller passes the monotonic time, hands out the deltas and records the final events'
// capabilities.
class AssistStreamReader {
public:
    explicit AssistStreamReader(qint64 startMs)
        : m_startMs(startMs)
    {
    }

    struct LineOutcome {
        QList<AssistStreamDelta> deltas;       // in stream order; to hand out before the next line is read
        std::optional<QJsonObject> finalEvent; // a final event, for the capability record
        bool stop = false;                     // "[DONE]": the rest of the body is not read
    };
    LineOutcome readLine(QByteArrayView line, qint64 nowMs);

    // The body ended, or "[DONE]" came.
    std::expected<AssistResult, CloudAssistError> finish(qint64 nowMs, const std::optional<QString> &flyRegion) const;
    // Reading the body broke off with a transport error.
    CloudAssistError readFailure(const QString &errorText) const;

    QString fullText() const { return m_structured ? m_structuredText : m_plainText; }

    // An answer is bounded (about 1 MB of text): anything longer is no answer anyone reads, and only
    // slows the app down while it streams.
    static constexpr qsizetype maxTextLength = 1'000'000;
    bool isTooLong() const { return (m_structured ? m_structuredText : m_plainText).size() > maxTextLength; }

private:
    void markFirstToken(qint64 nowMs);
    void readFinalEvent(const QJsonObject &event);

    qint64 m_startMs;
    QString m_plainText;
    QString m_structuredText;
    bool m_structured = false;
    bool m_receivedDone = false;
    AssistResult m_final; // model label, metrics and flags of the final events so far
    std::optional<QString> m_textFinal;
    std::optional<QString> m_responseText;
    std::optional<QString> m_providerFailure;
    std::optional<CodingPayload> m_codingPayload;
};
