/*
 * Works out the difference between two versions of a record and plays it back onto a stored one.
 * The two-record constructor compares them; toJson and fromJson carry the result through the
 * journal; apply checks that the patch fits the record at hand and only then changes it. Patches
 * form a chain by generation: each one raises the record's storage generation by exactly one, so
 * they must be applied in order with none left out.
 */
#include "records/InterviewRecordPatch.h"

#include "records/RecordJson.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A change of only the context note is not journalled: it reaches the files with the next whole write.
bool sameMessage(const InterviewRecord::Message &a, const InterviewRecord::Message &b)
{
    return a.id == b.id && a.role == b.role && a.text == b.text && a.codingPayload == b.codingPayload;
}

} // namespace

InterviewRecordPatch::InterviewRecordPatch(const InterviewRecord &previous, const InterviewRecord &updated)
    : id(updated.id)
    , generation(updated.storageGeneration.value_or(1))
    , updatedAt(updated.updatedAt)
    , endedAt(updated.endedAt)
    , segments(updated.segments)
    , messageCount(updated.messages.size())
    , revision(updated.revision)
    , debrief(updated.debrief)
    , debriefRevision(updated.debriefRevision)
    , debriefError(updated.debriefError)
{
    if (!(previous.setup == updated.setup)) setup = updated.setup;
    qsizetype common = 0;
    // Stops at the first difference, even if later lines match again. From A, B, C to A, X, C, D
    // the shared count is 1, so the offset is 1 and the patch carries X, C, D.
    while (common < previous.transcript.size() && common < updated.transcript.size() &&
           previous.transcript.at(common) == updated.transcript.at(common))
        ++common;
    transcriptOffset = common;
    transcript = updated.transcript.mid(common);
    // Messages are compared by position, not by id. Dropping b from a, b, c shifts c to index 1,
    // so the patch holds c under 1 and a message count of 2.
    for (qsizetype i = 0; i < updated.messages.size(); ++i)
        if (i >= previous.messages.size() || !sameMessage(previous.messages.at(i), updated.messages.at(i)))
            messages.insert(i, updated.messages.at(i));
}

bool InterviewRecordPatch::apply(InterviewRecord &record) const
{
    // A record without a storage generation counts as 0 and so accepts only generation 1. An
    // offset equal to the transcript's size is valid: it is a plain append.
    if (record.id != id || generation != record.storageGeneration.value_or(0) + 1 ||
        transcriptOffset > record.transcript.size() || transcriptOffset < 0 || messageCount < 0)
        return false;
    // Every index is checked before anything changes, so a patch that does not fit leaves the record whole:
    // a journal read stops there and keeps what came before.
    qint64 count = std::min<qint64>(record.messages.size(), messageCount);
    // Dry run of the message changes, with count as the length reached so far. QMap yields keys in
    // ascending order, so an index may replace a message or extend the list by one, but not leave
    // a hole. With 2 stored messages and a target of 4, keys 2 and 3 pass, while key 3 alone is
    // refused.
    for (auto it = messages.cbegin(); it != messages.cend(); ++it) {
        const qint64 index = it.key();
        if (index < 0 || index >= messageCount || index > count) return false;
        if (index == count) ++count;
    }
    // Catches a list that would end too short, such as 2 stored messages, a target of 4 and only
    // key 2.
    if (count != messageCount) return false;

    record.transcript.resize(transcriptOffset);
    record.transcript.append(transcript);
    if (record.messages.size() > messageCount) record.messages.resize(messageCount);
    // After the checks above, a key past the end always equals the current size, so append puts
    // the message at its own index.
    for (auto it = messages.cbegin(); it != messages.cend(); ++it) {
        if (it.key() < record.messages.size())
            record.messages[it.key()] = it.value();
        else
            record.messages.append(it.value());
    }
    // An absent setup means unchanged. The optional fields below are assigned as they are, so an
    // absent value clears the stored one; that is how a resumed meeting loses its endedAt.
    if (setup) record.setup = *setup;
    record.updatedAt = updatedAt;
    record.endedAt = endedAt;
    record.segments = segments;
    record.revision = revision;
    record.debrief = debrief;
    record.debriefRevision = debriefRevision;
    record.debriefError = debriefError;
    record.storageGeneration = generation;
    return true;
}

QJsonObject InterviewRecordPatch::toJson() const
{
    // JSON object keys are strings, so each message index is written in decimal and parsed back in
    // fromJson.
    QJsonObject changed;
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        changed.insert(QString::number(it.key()), it.value().toJson());
    QJsonObject object{{"id"_L1, RecordJson::uuid(id)},
                       {"generation"_L1, double(generation)},
                       {"updatedAt"_L1, RecordJson::date(updatedAt)},
                       {"segments"_L1, RecordJson::array(segments)},
                       {"transcriptOffset"_L1, double(transcriptOffset)},
                       {"transcript"_L1, RecordJson::array(transcript)},
                       {"messageCount"_L1, double(messageCount)},
                       {"messages"_L1, changed},
                       {"revision"_L1, double(revision)}};
    RecordJson::putOptionalDate(object, "endedAt"_L1, endedAt);
    if (setup) object.insert("setup"_L1, setup->toJson());
    RecordJson::putOptional(object, "debrief"_L1, debrief);
    RecordJson::putOptionalInteger(object, "debriefRevision"_L1, debriefRevision);
    RecordJson::putOptional(object, "debriefError"_L1, debriefError);
    return object;
}

std::optional<InterviewRecordPatch> InterviewRecordPatch::fromJson(const QJsonObject &object)
{
    RecordJson::Reader read(object);
    InterviewRecordPatch patch;
    patch.id = read.uuid("id"_L1);
    patch.generation = read.integer("generation"_L1);
    patch.updatedAt = read.date("updatedAt"_L1);
    patch.endedAt = read.optionalDate("endedAt"_L1);
    if (const auto setup = read.optionalObject("setup"_L1)) {
        patch.setup = InterviewSetup::fromJson(*setup);
        if (!patch.setup) read.fail();
    }
    const auto segments =
        RecordJson::list<InterviewRecord::Segment>(read.array("segments"_L1), InterviewRecord::Segment::fromJson);
    patch.transcriptOffset = read.integer("transcriptOffset"_L1);
    const auto transcript = RecordJson::list<InterviewRecord::TranscriptLine>(
        read.array("transcript"_L1), InterviewRecord::TranscriptLine::fromJson);
    patch.messageCount = read.integer("messageCount"_L1);
    const QJsonObject changed = read.object("messages"_L1);
    // The object's keys come in string order, "10" before "2"; inserting them into the QMap by
    // number restores the order apply relies on. One bad key or message rejects the whole patch.
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        bool isNumber = false;
        const qint64 index = it.key().toLongLong(&isNumber);
        const auto message =
            it.value().isObject() ? InterviewRecord::Message::fromJson(it.value().toObject()) : std::nullopt;
        if (!isNumber || !message) return std::nullopt;
        patch.messages.insert(index, *message);
    }
    patch.revision = read.integer("revision"_L1);
    patch.debrief = read.optionalString("debrief"_L1);
    patch.debriefRevision = read.optionalInteger("debriefRevision"_L1);
    patch.debriefError = read.optionalString("debriefError"_L1);
    if (!read.ok() || !segments || !transcript) return std::nullopt;
    patch.segments = *segments;
    patch.transcript = *transcript;
    return patch;
}
