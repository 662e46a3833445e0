#pragma once

#include "chat/HistoryDayGroup.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the history pane needs of one saved meeting.
struct HistoryRecord {
    QString id;
    QString ownerID;
    QDateTime createdAt;
    QString modeID;
    std::optional<QDateTime> endedAt;
    bool isScheduled = false;
    bool hasDetails = true;
    bool hasExportableContent = false;
    QString fullTranscript;
    QStringList transcriptLines;
    QString displayTitle;
};

// The mode a record was held in, as far as the pane shows it.
struct HistoryMode {
    QString name;
    QString icon;
};

// The history list and detail: which records show, and the texts and offers of each.
namespace HistoryPaneRules {

// The signed-in account's records, meetings scheduled for later left out, newest first.
QList<HistoryRecord> visibleRecords(const QList<HistoryRecord> &records, const std::optional<QString> &userID);
// What the list says while it shows no meeting: signed out, it says why (only the signed-in account's meetings
// are listed), else where the meetings will be.
QString emptyText(const std::optional<QString> &userID);
// The selected record, while it exists and belongs to the signed-in account.
std::optional<HistoryRecord> openRecord(const QList<HistoryRecord> &records, const std::optional<QString> &selection,
                                        const std::optional<QString> &userID);

std::optional<QString> rowStatus(const HistoryRecord &record, const std::optional<QString> &liveID);
QString modeName(const std::optional<HistoryMode> &mode);
QString modeIcon(const std::optional<HistoryMode> &mode);
QString rowSubtitle(const HistoryRecord &record, const std::optional<HistoryMode> &mode,
                    const std::optional<QString> &liveID, const HistoryCalendar &calendar);
QString detailSubtitle(const HistoryRecord &record, const std::optional<HistoryMode> &mode,
                       const HistoryCalendar &calendar);

bool rowCanExport(const HistoryRecord &record);
bool rowCanDelete(const std::optional<QString> &liveID);
bool detailCanExport(const HistoryRecord &record);
bool detailHasTranscript(const HistoryRecord &record);
QString exportHelp(bool canExport);
QString copyTranscriptHelp(bool hasTranscript);

} // namespace HistoryPaneRules
