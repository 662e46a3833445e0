#pragma once

#include "records/InterviewRecord.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// An owner's history listing as its index file holds it: every record's summary, the stems of the
// snapshot files it was built from, and how many of them could not be read, and their names (absent from an
// index an earlier version wrote).
struct InterviewHistoryIndex {
    QList<InterviewRecord> records;
    QSet<QString> fileIDs;
    qint64 unreadableCount = 0;
    std::optional<QStringList> unreadableFiles;

    QJsonObject toJson() const;
    static std::optional<InterviewHistoryIndex> fromJson(const QJsonObject &object);
};
