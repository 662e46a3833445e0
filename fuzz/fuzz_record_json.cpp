// A stored record and an owner's history index, decrypted: read, written back and read again.
#include "FuzzCheck.h"

#include "records/InterviewHistoryIndex.h"
#include "records/InterviewRecord.h"

#include <QJsonDocument>

namespace {

void checkRecord(const QJsonObject &object)
{
    const auto record = InterviewRecord::fromJson(object);
    if (!record) return;
    // The comparison starts from the record as read, not from the input, which may hold fields or
    // spellings that the written form does not keep.
    const auto reread = InterviewRecord::fromJson(record->toJson());
    fuzzCheck(reread.has_value(), "a record's stored form reads back");
    fuzzCheck(*reread == *record, "a record reads back unchanged");
    // Metadata is the record without its details; reading it back must not make it look like a
    // full record.
    const auto summary = InterviewRecord::fromJson(record->metadata().toJson());
    fuzzCheck(summary && !summary->hasDetails(), "a record's summary reads back as a summary");
    (void)record->title();
    (void)record->fullTranscript();
}

void checkIndex(const QJsonObject &object)
{
    const auto index = InterviewHistoryIndex::fromJson(object);
    if (!index) return;
    const auto reread = InterviewHistoryIndex::fromJson(index->toJson());
    fuzzCheck(reread.has_value(), "an index's stored form reads back");
    // The count of unreadable records is compared as well, so that a rewrite of the index cannot
    // quietly lose it.
    fuzzCheck(reread->records == index->records && reread->fileIDs == index->fileIDs &&
                  reread->unreadableCount == index->unreadableCount,
              "an index reads back unchanged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (!document.isObject()) return 0;
    // The same object is offered to both readers; each returns quietly when it cannot read it, so
    // one corpus serves both forms.
    checkRecord(document.object());
    checkIndex(document.object());
    return 0;
}
