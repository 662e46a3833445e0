/*
 * Picks meetings from a list of records by whether they ended and when they last changed, leaving
 * the records untouched. offer() and stale() use the same cutoff, so for the same `now` no record
 * falls under both. Postponed offers travel through a QVariant map under key(), and offer() weighs
 * them against updatedAt.
 */
#include "interview/MeetingRecoveryRules.h"

#include <QVariantMap>

namespace MeetingRecoveryRules {

namespace {
double unixSeconds(const QDateTime &at)
{
    return double(at.toMSecsSinceEpoch()) / 1000.0;
}
} // namespace

QString key(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

Dismissed dismissedFromStored(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QVariantMap) return {};
    Dismissed dismissed;
    const QVariantMap map = stored.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const int type = it.value().typeId();
        if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong &&
            type != QMetaType::UInt && type != QMetaType::ULongLong)
            return {};
        dismissed.insert(it.key(), it.value().toDouble());
    }
    return dismissed;
}

QVariant storedFromDismissed(const Dismissed &dismissed)
{
    QVariantMap map;
    for (auto it = dismissed.constBegin(); it != dismissed.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

std::optional<QUuid> offer(const QList<InterviewRecord> &records, const QDateTime &now, const Dismissed &dismissed)
{
    const QDateTime cutoff = now.addSecs(-staleAfterSeconds);
    const InterviewRecord *chosen = nullptr;
    for (const InterviewRecord &record : records) {
        // A record exactly at the cutoff can still be offered, as stale() takes only older ones.
        if (!record.isUnfinished() || record.updatedAt < cutoff) continue;
        const auto postponed = dismissed.constFind(key(record.id));
        // Postponed at 1000.5, a record still at 1000.5 is skipped; once updated to 1010.0 it is
        // offered again.
        if (postponed != dismissed.constEnd() && *postponed >= unixSeconds(record.updatedAt)) continue;
        if (!chosen || record.updatedAt > chosen->updatedAt) chosen = &record;
    }
    return chosen ? std::optional(chosen->id) : std::nullopt;
}

QList<QUuid> stale(const QList<InterviewRecord> &records, const QDateTime &now)
{
    const QDateTime cutoff = now.addSecs(-staleAfterSeconds);
    QList<QUuid> ids;
    for (const InterviewRecord &record : records)
        if (record.isUnfinished() && record.updatedAt < cutoff) ids.append(record.id);
    return ids;
}

std::optional<QUuid> lastStopped(const QList<InterviewRecord> &records)
{
    const InterviewRecord *chosen = nullptr;
    for (const InterviewRecord &record : records)
        if (record.endedAt && (!chosen || *record.endedAt > *chosen->endedAt)) chosen = &record;
    return chosen ? std::optional(chosen->id) : std::nullopt;
}

} // namespace MeetingRecoveryRules
