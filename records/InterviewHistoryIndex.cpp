/*
 * Converts an owner's history listing to and from the JSON object its index file holds. Reading is
 * all or nothing: one malformed record, ID list, count or list of names rejects the whole index,
 * so the caller gets either a complete listing or none.
 */
#include "records/InterviewHistoryIndex.h"

#include "records/RecordJson.h"
#include "support/JsonCoding.h"

using namespace Qt::StringLiterals;

QJsonObject InterviewHistoryIndex::toJson() const
{
    QStringList ids(fileIDs.begin(), fileIDs.end());
    // A set has no stable iteration order; sorting makes equal sets give equal arrays.
    ids.sort();
    QJsonObject object{{"records"_L1, RecordJson::array(records)},
                       {"fileIDs"_L1, QJsonArray::fromStringList(ids)},
                       {"unreadableCount"_L1, double(unreadableCount)}};
    if (unreadableFiles) object.insert("unreadableFiles"_L1, QJsonArray::fromStringList(*unreadableFiles));
    return object;
}

std::optional<InterviewHistoryIndex> InterviewHistoryIndex::fromJson(const QJsonObject &object)
{
    RecordJson::Reader read(object);
    InterviewHistoryIndex index;
    const auto records = RecordJson::list<InterviewRecord>(read.array("records"_L1), InterviewRecord::fromJson);
    const auto ids = JsonCoding::stringArray(object.value("fileIDs"_L1));
    index.unreadableCount = read.integer("unreadableCount"_L1);
    if (!read.ok() || !records || !ids) return std::nullopt;
    index.records = *records;
    index.fileIDs = QSet<QString>(ids->begin(), ids->end());
    // A missing key leaves the names unset, which differs from an empty list; a present but
    // malformed one rejects the index.
    if (object.contains("unreadableFiles"_L1)) {
        const auto names = JsonCoding::stringArray(object.value("unreadableFiles"_L1));
        if (!names) return std::nullopt;
        index.unreadableFiles = *names;
    }
    return index;
}
