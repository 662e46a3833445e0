#pragma once

#include "records/InterviewRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QUuid>
#include <QVariant>

#include <optional>

// What an account load offers of its meetings: which unfinished one is offered for recovery, which are too
// old for it and are closed instead, and which stopped one can be resumed.
namespace MeetingRecoveryRules {

// Unfinished meetings untouched for longer than this are closed at their last activity.
inline constexpr qint64 staleAfterSeconds = 86'400;

// Record id (upper-case UUID text) → the record's updatedAt (seconds since 1970) when the offer was postponed.
using Dismissed = QHash<QString, double>;

// The stored value: a map of numbers; anything else, or a single value that is not a number, counts as none.
Dismissed dismissedFromStored(const QVariant &stored);
QVariant storedFromDismissed(const Dismissed &dismissed);
QString key(const QUuid &id);

// The most recently updated unfinished record at most a day old whose offer was not postponed since its last
// change; on equal times the first in list order.
std::optional<QUuid> offer(const QList<InterviewRecord> &records, const QDateTime &now, const Dismissed &dismissed);
// The unfinished records updated more than a day before `now`, in list order.
QList<QUuid> stale(const QList<InterviewRecord> &records, const QDateTime &now);
// The meeting stopped last: the ended record with the latest end time; on equal times the first in list order.
std::optional<QUuid> lastStopped(const QList<InterviewRecord> &records);

} // namespace MeetingRecoveryRules
