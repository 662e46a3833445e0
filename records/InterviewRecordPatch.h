#pragma once

#include "records/InterviewRecord.h"

#include <QJsonObject>
#include <QMap>

#include <optional>

// The change from one stored version of a record to the next: the transcript after the lines both share,
// the new or changed messages, the whole segment list and the scalar fields. Replayed over the snapshot in
// generation order.
struct InterviewRecordPatch {
    QUuid id;
    qint64 generation = 1; // the storage generation the patch produces
    QDateTime updatedAt;
    std::optional<QDateTime> endedAt;
    std::optional<InterviewSetup> setup; // only when it changed
    QList<InterviewRecord::Segment> segments;
    qint64 transcriptOffset = 0;
    QList<InterviewRecord::TranscriptLine> transcript;
    qint64 messageCount = 0;
    QMap<qint64, InterviewRecord::Message> messages;
    qint64 revision = 0;
    std::optional<QString> debrief;
    std::optional<qint64> debriefRevision;
    std::optional<QString> debriefError;

    InterviewRecordPatch() = default;
    InterviewRecordPatch(const InterviewRecord &previous, const InterviewRecord &updated);

    // False when the patch does not fit the record (another record, a generation gap, offsets out of range);
    // the record is then left as it was.
    [[nodiscard]] bool apply(InterviewRecord &record) const;

    QJsonObject toJson() const;
    static std::optional<InterviewRecordPatch> fromJson(const QJsonObject &object);
};
