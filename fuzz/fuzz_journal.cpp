// A record's journal file, unsealed: its frames are read, each body decoded as a patch and replayed over a
// record as the store does when it opens one.
#include "FuzzCheck.h"
#include "FuzzRecords.h"

#include "records/InterviewJournal.h"
#include "records/InterviewRecordPatch.h"

#include <QJsonDocument>
#include <QtEndian>

namespace {

// Context notes are not journalled (the next whole write carries them): compare without them.
InterviewRecord withoutNotes(InterviewRecord record)
{
    // The record was passed by value, so clearing its notes leaves the caller's record untouched.
    for (InterviewRecord::Message &message : record.messages)
        message.contextNote.reset();
    return record;
}

// Checks the parser by writing its frames out again and comparing them with the file. A frame is a
// 4-byte big-endian length and then the body, so a 3-byte body takes 7 bytes, beginning 00 00 00
// 03.
void checkFrames(const QByteArray &data, const InterviewJournal::Frames &frames)
{
    fuzzCheck(frames.validLength >= 0 && frames.validLength <= data.size(), "the valid length lies in the file");
    QByteArray framed;
    for (const QByteArray &body : frames.bodies) {
        fuzzCheck(!body.isEmpty() && quint32(body.size()) <= InterviewJournal::maxFrameLength, "a frame's size");
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(quint32(body.size()), header.data());
        framed += header + body;
    }
    // Comparing the bytes catches a body that was lost, moved or cut wrongly, which the size
    // checks above would let through.
    fuzzCheck(framed == data.left(frames.validLength), "the frames are exactly the file's whole frames");
    fuzzCheck(frames.offsets.size() == frames.bodies.size(), "every frame has its offset");
    if (frames.damagedAt) {
        const quint32 length = qFromBigEndian<quint32>(data.constData() + frames.validLength);
        fuzzCheck(*frames.damagedAt == frames.validLength && (length == 0 || length > InterviewJournal::maxFrameLength),
                  "damage is a bad length right after the whole frames");
        return;
    }
    // With no damage reported, the rest must be too short for a length, or promise more than is
    // there: with 10 bytes left and a length of 20, 20 is more than the 6 after the header. The
    // first test also keeps the length from being read out of fewer than 4 bytes.
    fuzzCheck(data.size() - frames.validLength < 4 || qFromBigEndian<quint32>(data.constData() + frames.validLength) >
                                                          quint32(data.size() - frames.validLength - 4),
              "only a torn frame follows the whole ones");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const InterviewJournal::Frames frames = InterviewJournal::parse(bytes);
    checkFrames(bytes, frames);

    InterviewRecord record = fuzzBaseRecord();
    for (const QByteArray &body : frames.bodies) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        // A body that is no object, or no patch, ends the replay without counting as a broken
        // invariant, since the input may hold anything.
        if (!document.isObject()) return 0;
        const auto patch = InterviewRecordPatch::fromJson(document.object());
        if (!patch) return 0;
        // A patch the record already includes is passed over and the replay goes on. A record
        // without a generation counts as 0.
        if (patch->generation <= record.storageGeneration.value_or(0)) continue;
        // Kept as the state before this patch: it shows whether a refused patch changed anything,
        // and is the start for both replays below.
        const InterviewRecord before = record;
        if (!patch->apply(record)) {
            fuzzCheck(record == before, "a patch that does not fit leaves the record as it was");
            return 0;
        }

        fuzzCheck(record.storageGeneration == patch->generation, "the record takes the patch's generation");
        fuzzCheck(record.messages.size() == patch->messageCount, "the record has the patch's message count");
        // The offset says how many old lines stay: an offset of 1 on two lines, with 3 new ones,
        // leaves 4.
        fuzzCheck(record.transcript.size() == patch->transcriptOffset + patch->transcript.size(),
                  "the transcript is the kept lines and the patch's");

        const auto reread = InterviewRecordPatch::fromJson(patch->toJson());
        fuzzCheck(reread.has_value(), "a patch's stored form reads back");
        InterviewRecord again = before;
        fuzzCheck(reread->apply(again) && again == record, "a patch read back changes the record the same way");

        // This patch is computed from the two records instead of read from the input, so it tests
        // the comparing side: applied to the earlier record it must give the later one.
        InterviewRecord replayed = before;
        fuzzCheck(InterviewRecordPatch(before, record).apply(replayed), "the patch between two versions fits");
        fuzzCheck(withoutNotes(replayed) == withoutNotes(record), "the patch between two versions rebuilds the later");
    }
    return 0;
}
