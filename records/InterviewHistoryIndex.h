#pragma once

#include "records/InterviewRecord.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// An owner's history listing as its index file holds it: every record's summary, the stems of the
// snapshot files it was built from, and how many of them could not be read.
struct InterviewHistoryIndex {
    QList<InterviewRecord> records;
    QSet<QString> fileIDs;
    qint64 unreadableCount = 0;

    QJsonObject toJson() const;
    static std::optional<InterviewHistoryIndex> fromJson(const QJsonObject &object);
};
