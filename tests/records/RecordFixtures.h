#pragma once

#include "records/InterviewRecord.h"

#include <QDateTime>
#include <QTimeZone>

// Small records for the record and store tests.
namespace RecordFixtures {

inline QDateTime at(int seconds)
{
    return QDateTime(QDate(2026, 12, 17), QTime(9, 0), Qt::UTC).addSecs(seconds);
}

inline InterviewRecord::Message message(const QString &role, const QString &text)
{
    return {QUuid::createUuid(), role, text, std::nullopt, std::nullopt};
}

// A record with one listening period, `lines` transcript lines and `answers` question/answer pairs.
inline InterviewRecord meeting(const QString &owner, int lines, int answers)
{
    InterviewSetup setup;
    setup.company = QStringLiteral("Acme");
    setup.role = QStringLiteral("Engineer");
    setup.resume = QStringLiteral("Ten years of C++");
    InterviewRecord record(owner, setup, at(0));
    record.beginSegment(at(1));
    for (int i = 0; i < lines; ++i)
        record.transcript.append({QStringLiteral("Line %1").arg(i), at(2 + i), 0});
    for (int i = 0; i < answers; ++i) {
        record.messages.append(message(InterviewRecord::Message::userRole, QStringLiteral("Question %1?").arg(i)));
        record.messages.append(message(InterviewRecord::Message::assistantRole, QStringLiteral("Answer %1.").arg(i)));
    }
    return record;
}

} // namespace RecordFixtures

namespace RecordFixtures {

// The record the save-loop helper writes as its `generation`-th save: one line per save and one long answer
// rewritten each time, so the journal folds every few dozen saves.
inline InterviewRecord savedVersion(const QUuid &id, qint64 generation)
{
    InterviewRecord record(QStringLiteral("crash-owner"), InterviewSetup(), at(0));
    record.id = id;
    record.beginSegment(at(0));
    for (qint64 i = 1; i <= generation; ++i)
        record.transcript.append({QStringLiteral("line %1").arg(i), at(int(i)), 0});
    record.messages.append({QUuid(QStringLiteral("{6B1D3A2E-0000-4000-8000-000000000001}")),
                            InterviewRecord::Message::assistantRole,
                            QString(60'000, QChar(u'a' + int(generation % 26))) + QString::number(generation),
                            std::nullopt, std::nullopt});
    record.updatedAt = at(int(generation));
    return record;
}

} // namespace RecordFixtures
