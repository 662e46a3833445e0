#pragma once

#include "records/InterviewSetup.h"
#include "rendering/CodingPayload.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <optional>

// One interview or meeting: who owns it, its setup, its listening periods, its committed transcript and
// its saved chat. A plain value, copied between the main thread and the store's worker.
struct InterviewRecord {
    struct Segment {
        QDateTime startedAt;
        std::optional<QDateTime> endedAt; // absent while listening

        QJsonObject toJson() const;
        static std::optional<Segment> fromJson(const QJsonObject &object);
        bool operator==(const Segment &) const = default;
    };

    struct TranscriptLine {
        QString text;
        QDateTime at;
        std::optional<qint64> segmentIndex;

        QJsonObject toJson() const;
        static std::optional<TranscriptLine> fromJson(const QJsonObject &object);
        bool operator==(const TranscriptLine &) const = default;
    };

    struct Message {
        static inline const QString userRole = QStringLiteral("You");
        static inline const QString assistantRole = QStringLiteral("Assistant");

        QUuid id;
        QString role; // "You" or "Assistant"; "user" is read as the user too
        QString text; // an answer without its context-note element
        std::optional<CodingPayload> codingPayload;
        std::optional<QString> contextNote;

        bool isUser() const { return role == userRole || role == QLatin1String("user"); }
        QString markdown() const;

        QJsonObject toJson() const;
        // A stored text that still opens with a context-note element gives up its note on reading.
        static std::optional<Message> fromJson(const QJsonObject &object);
        bool operator==(const Message &) const = default;
    };

    QUuid id;
    QString ownerID;
    QDateTime createdAt;
    QDateTime updatedAt;
    InterviewSetup setup;
    QList<Segment> segments;
    QList<TranscriptLine> transcript;
    QList<Message> messages;
    std::optional<QDateTime> endedAt;
    std::optional<QString> debrief;
    std::optional<QString> debriefError;
    qint64 revision = 0;
    std::optional<qint64> debriefRevision;
    std::optional<qint64> storageGeneration; // set by the store only
    std::optional<bool> detailsLoaded;       // false in a summary
    std::optional<qint64> transcriptLineCount;
    std::optional<qint64> messageCount;

    InterviewRecord() = default;
    InterviewRecord(const QString &ownerID, const InterviewSetup &setup, const QDateTime &now);

    std::optional<InterviewRecord> updatingScheduledSetup(const InterviewSetup &newSetup, const QDateTime &at) const;
    // Starts a listening period unless one is open; a resumed meeting is open again.
    void beginSegment(const QDateTime &at);
    // Ends the open listening period, never before it started.
    void closeSegment(const QDateTime &at);

    QString fullTranscript() const;
    qint64 elapsed(const QDateTime &at) const; // whole seconds listened
    bool hasDetails() const { return detailsLoaded.value_or(true); }
    bool hasExportableContent() const;
    bool isScheduled() const;
    bool isUnfinished() const { return !endedAt && !isScheduled(); }
    QString title() const;
    // The record as one Markdown document: title, date, the transcript by listening period, the chat.
    QString markdown(const QLocale &locale = QLocale()) const;
    // The summary kept in the history index: no transcript, messages, debrief or long setup texts.
    InterviewRecord metadata() const;
    QList<TranscriptLine> lines(qsizetype segmentIndex) const;

    QJsonObject toJson() const;
    static std::optional<InterviewRecord> fromJson(const QJsonObject &object);
    bool operator==(const InterviewRecord &) const = default;
};
