/*
 * Builds one fixed record, with two transcript lines and two messages, as the starting point of a
 * journal replay. Nothing in it comes from the clock or from chance, so the same fuzz input always
 * meets the same record.
 */
#pragma once

#include "records/InterviewRecord.h"
#include "support/JsonCoding.h"

// The record the journal fuzzer replays patches over; its corpus's patches carry this id and build on
// generation 1.
inline InterviewRecord fuzzBaseRecord()
{
    const QDateTime start = JsonCoding::fromReferenceSeconds(800'000'000);
    InterviewRecord record;
    record.id = QUuid(QStringLiteral("6F1C2E4A-0B3D-4E5F-8A9B-0C1D2E3F4A5B"));
    record.ownerID = QStringLiteral("owner");
    record.createdAt = start;
    record.updatedAt = start;
    record.segments = {{start, std::nullopt}};
    record.transcript = {{QStringLiteral("Tell me about yourself."), start, 0},
                         {QStringLiteral("I build desktop apps."), start.addSecs(5), 0}};
    record.messages = {
        {QUuid(QStringLiteral("11111111-2222-4333-8444-555555555555")), InterviewRecord::Message::userRole,
         QStringLiteral("What should I say?"), std::nullopt, std::nullopt},
        {QUuid(QStringLiteral("66666666-7777-4888-8999-AAAAAAAAAAAA")), InterviewRecord::Message::assistantRole,
         QStringLiteral("Start with your last project."), std::nullopt, std::nullopt}};
    // The replay skips patches whose generation is not above the record's, so the first one that
    // can apply here carries generation 2.
    record.storageGeneration = 1;
    return record;
}
