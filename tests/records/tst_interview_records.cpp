/*
 * Exercises interview records and the helpers around them: JSON decoding, setups and document
 * excerpts, patches and journal frames, and the presentation, time label, draft and queue classes.
 * Most tests build a record with the fixtures meeting() and at(), apply one operation and compare
 * whole values, so an unexpected change in another member fails too. Table-driven tests pair a
 * _data slot, which lists inputs and expected results, with a slot of the same name that Qt Test
 * runs once per row. fullRecord() feeds the round trip, the decoding table, the setup comparison
 * and the metadata test, so a change to it reaches all of them. Tests share no mutable state and
 * can run alone.
 */
#include "RecordFixtures.h"
#include "records/InterviewCheckpointQueue.h"
#include "records/InterviewJournal.h"
#include "records/InterviewRecord.h"
#include "records/InterviewRecordPatch.h"
#include "records/InterviewSetup.h"
#include "records/MeetingDraftCache.h"
#include "records/MeetingPresentation.h"
#include "records/MeetingTimeLabels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QtEndian>

using namespace RecordFixtures;
using namespace Qt::StringLiterals;

namespace {

using Message = InterviewRecord::Message;

// A record with every optional member set, so a round trip covers them all.
InterviewRecord fullRecord()
{
    // The two numbers yield three transcript lines and two pairs of messages:
    // metadataAndExportable() expects counts of 3 and 4 from this record.
    InterviewRecord record = meeting(u"user-1"_s, 3, 2);
    record.setup.documents = QList<MeetingDocument>{{QUuid::createUuid(), u"cv.pdf"_s, 1234, u"Resume text"_s}};
    // Built from the setup as it stands here, so the members assigned below cannot reach these
    // preferences.
    record.setup.lastInterview = InterviewPreferences(record.setup);
    record.setup.scheduledAt = at(3600);
    record.setup.timeZoneID = u"Europe/Berlin"_s;
    record.setup.meetingTitle = u"Final round"_s;
    record.setup.audioEnabled = false;
    record.setup.onboardingVersion = 2;
    // strictDecoding() edits messages/1/codingPayload by path. On another message, its row without
    // prose would edit an empty object instead of a payload that lacks one member.
    record.messages[1].codingPayload = CodingPayload{u"python"_s, u"print(1)"_s, u"Prints one."_s};
    record.messages[1].contextNote = u"From your resume"_s;
    record.closeSegment(at(30));
    record.endedAt = at(31);
    record.debrief = u"Went well"_s;
    record.debriefError = u"none"_s;
    record.debriefRevision = 1;
    record.storageGeneration = 4;
    return record;
}

// The starting point for strictDecoding(): a form that decodes before the edit, so a refusal can
// be put down to the one member changed.
QJsonObject recordJson()
{
    return fullRecord().toJson();
}

// Goes through compact JSON text rather than handing the object straight back, so numbers, dates
// and strings must survive being written and parsed. A failed decode becomes a default record,
// which the caller's comparison then reports as a mismatch.
InterviewRecord reread(const InterviewRecord &record)
{
    const QByteArray json = QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    const auto decoded = InterviewRecord::fromJson(QJsonDocument::fromJson(json).object());
    return decoded.value_or(InterviewRecord());
}

} // namespace

// Qt Test runs the private slots in the order declared here and finds each _data slot by name, so
// renaming a test without its table leaves it without rows.
class InterviewRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void recordRoundTrip();
    void storedForm();
    void strictDecoding_data();
    void strictDecoding();
    void inlineContextNote_data();
    void inlineContextNote();
    void segments();
    void elapsed();
    void titles_data();
    void titles();
    void metadataAndExportable();
    void linesOfSegment();

    void setupDecoding();
    void documentExcerpts_data();
    void documentExcerpts();
    void fullDocuments();
    void documentPolicy_data();
    void documentPolicy();
    void readiness();

    void patchRebuildsUpdatedVersion();
    void patchOfEqualVersions();
    void patchRefusesWrongBase_data();
    void patchRefusesWrongBase();

    void journalFrames_data();
    void journalFrames();

    void sessionPresentation();
    void upcomingMeetings();
    void displayTitles();
    void countdown_data();
    void countdown();
    void offsets_data();
    void offsets();
    void dateLabelFallsBackToSystemZone();
    void timeZones();

    void draftCache();
    void checkpointQueue();
};

void InterviewRecordsTest::recordRoundTrip()
{
    // The two extremes: a record with its optional members filled in, then a fresh one that has
    // hardly any.
    const InterviewRecord record = fullRecord();
    QCOMPARE(reread(record), record);
    const InterviewRecord fresh(u"user-2"_s, InterviewSetup(), at(0));
    QCOMPARE(reread(fresh), fresh);
    // Absent members are left out, not written as null.
    QCOMPARE(fresh.toJson().keys(), QStringList({"createdAt", "id", "messages", "ownerID", "revision", "segments",
                                                 "setup", "transcript", "updatedAt"}));
}

// Pins the exact stored values. A round trip alone would still pass if writer and reader changed
// together, while records already on disk would no longer read.
void InterviewRecordsTest::storedForm()
{
    // Dates are stored as seconds from the start of 1 January 2001 UTC. One minute, forty seconds
    // and 500 ms after it gives 100.5.
    InterviewRecord record(u"user-1"_s, InterviewSetup(), QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 500), Qt::UTC));
    // Set in lower case on purpose: the stored id must come out in upper case and without braces.
    record.id = QUuid::fromString(u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s);
    const QJsonObject json = record.toJson();
    QCOMPARE(json.value("id"_L1).toString(), u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s);
    QCOMPARE(json.value("createdAt"_L1).toDouble(), 100.5);
    // Dates before the reference day are negative numbers and read back.
    QJsonObject early = json;
    // One day and a quarter of a second before the reference: 86,400 s back is midnight on 31
    // December, and 0.25 s more gives 23:59:59.750 on the 30th.
    early.insert("updatedAt"_L1, -86400.25);
    QCOMPARE(InterviewRecord::fromJson(early)->updatedAt,
             QDateTime(QDate(2000, 12, 30), QTime(23, 59, 59, 750), Qt::UTC));
    // Lower-case ids from another writer are read too.
    early.insert("id"_L1, u"3f2504e0-4f89-11d3-9a0c-0305e82c3301"_s);
    QCOMPARE(InterviewRecord::fromJson(early)->id, record.id);
}

// The rows follow one rule: a required member must be present with the right type, an optional one
// may be absent or null, but a wrong type is refused even there. Unknown members are ignored.
void InterviewRecordsTest::strictDecoding_data()
{
    QTest::addColumn<QString>("path");     // member to change: "key" or "key/index/key"
    QTest::addColumn<QJsonValue>("value"); // undefined: remove the member
    QTest::addColumn<bool>("decodes");
    // Undefined stands for removal because a default QJsonValue is null, and null is itself a
    // value that some rows store.
    const QJsonValue remove(QJsonValue::Undefined);
    QTest::newRow("no revision") << u"revision"_s << remove << false;
    QTest::newRow("no segments") << u"segments"_s << remove << false;
    QTest::newRow("null messages") << u"messages"_s << QJsonValue() << false;
    QTest::newRow("revision as text") << u"revision"_s << QJsonValue(u"3"_s) << false;
    // JSON numbers arrive as doubles, so a fraction has to be refused explicitly rather than
    // rounded to a revision.
    QTest::newRow("fractional revision") << u"revision"_s << QJsonValue(1.5) << false;
    QTest::newRow("no ownerID") << u"ownerID"_s << remove << false;
    QTest::newRow("id not a uuid") << u"id"_s << QJsonValue(u"not-a-uuid"_s) << false;
    QTest::newRow("date as text") << u"createdAt"_s << QJsonValue(u"2026-12-17T09:00:00Z"_s) << false;
    QTest::newRow("no endedAt") << u"endedAt"_s << remove << true;
    QTest::newRow("null endedAt") << u"endedAt"_s << QJsonValue() << true;
    QTest::newRow("endedAt as text") << u"endedAt"_s << QJsonValue(u"soon"_s) << false;
    QTest::newRow("no detailsLoaded") << u"detailsLoaded"_s << remove << true;
    QTest::newRow("no counts") << u"messageCount"_s << remove << true;
    QTest::newRow("unknown member") << u"extra"_s << QJsonValue(u"ignored"_s) << true;
    QTest::newRow("setup without modeID") << u"setup/modeID"_s << remove << false;
    QTest::newRow("setup audio as text") << u"setup/audioEnabled"_s << QJsonValue(u"yes"_s) << false;
    QTest::newRow("segment without start") << u"segments/0/startedAt"_s << remove << false;
    QTest::newRow("line without text") << u"transcript/1/text"_s << remove << false;
    // A line may lack its segment index; linesOfSegment() shows how such a line is placed by its
    // time.
    QTest::newRow("line without index") << u"transcript/1/segmentIndex"_s << remove << true;
    QTest::newRow("message without role") << u"messages/0/role"_s << remove << false;
    QTest::newRow("payload without prose") << u"messages/1/codingPayload/prose"_s << remove << false;
    QTest::newRow("payload null") << u"messages/1/codingPayload"_s << QJsonValue() << true;
}

void InterviewRecordsTest::strictDecoding()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(bool, decodes);
    // Walks down the path and rebuilds each container on the way back, since toArray() and
    // toObject() return copies. For messages/1/codingPayload/prose it removes prose, then puts the
    // payload, the message, the array and the record back in turn. The keys are passed by value,
    // so each level shortens its own list. It is a std::function because it calls itself.
    const std::function<QJsonValue(QJsonValue, QStringList)> edit = [&](QJsonValue node, QStringList keys) {
        const QString key = keys.takeFirst();
        // A path may pass through an array index but must not end on one: the nested call would
        // then take a key from an empty list.
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            array[key.toInt()] = edit(array.at(key.toInt()), keys);
            return QJsonValue(array);
        }
        QJsonObject object = node.toObject();
        if (keys.isEmpty()) {
            if (value.isUndefined())
                object.remove(key);
            else
                object.insert(key, value);
        } else {
            // A member that is missing on the way reads as undefined and turns into an empty
            // object, so a mistyped path adds members instead of failing.
            object.insert(key, edit(object.value(key), keys));
        }
        return QJsonValue(object);
    };
    const QJsonObject json = edit(recordJson(), path.split(u'/')).toObject();
    // Only success or failure is compared, not which error was given.
    QCOMPARE(InterviewRecord::fromJson(json).has_value(), decodes);
}

// A message may carry its note as an element at the head of its text. Decoding moves it to
// contextNote and drops the blank line after it, but only if the element is closed and no
// contextNote member is stored.
void InterviewRecordsTest::inlineContextNote_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("note");
    const QJsonObject base{{"id", u"3F2504E0-4F89-11D3-9A0C-0305E82C3301"_s}, {"role", u"Assistant"_s}};
    QJsonObject inlineNote = base;
    inlineNote.insert("text", u"<context_note>From the JD</context_note>\n\nUse a heap."_s);
    QTest::newRow("note inline") << inlineNote << u"Use a heap."_s << std::optional(u"From the JD"_s);
    QJsonObject kept = inlineNote;
    // With both forms present the member is kept and the text stays as it was, element included,
    // so neither note is lost.
    kept.insert("contextNote", u"stored"_s);
    QTest::newRow("note member wins") << kept << u"<context_note>From the JD</context_note>\n\nUse a heap."_s
                                      << std::optional(u"stored"_s);
    // Guards against trimming ordinary text: surrounding blanks may go only where an element was
    // taken out.
    QJsonObject blanks = base;
    blanks.insert("text", u"  plain answer \n"_s);
    QTest::newRow("no element, blanks kept") << blanks << u"  plain answer \n"_s << std::optional<QString>();
    QJsonObject arriving = base;
    // The opening tag without its end must not swallow the rest of the message as a note.
    arriving.insert("text", u"<context_note>still"_s);
    QTest::newRow("element not closed") << arriving << u"<context_note>still"_s << std::optional<QString>();
}

void InterviewRecordsTest::inlineContextNote()
{
    QFETCH(QJsonObject, stored);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, note);
    const auto message = Message::fromJson(stored);
    QVERIFY(message);
    QCOMPARE(message->text, text);
    QCOMPARE(message->contextNote, note);
    // Written back, the note has its own member.
    QCOMPARE(Message::fromJson(message->toJson()), message);
}

// The revision counts segment starts: 1 after the first, still 1 after a close, 2 after resuming.
// Calls that have nothing to do must leave the whole record equal, updatedAt included, hence the
// copies compared.
void InterviewRecordsTest::segments()
{
    InterviewRecord record(u"o"_s, InterviewSetup(), at(0));
    record.beginSegment(at(10));
    QCOMPARE(record.revision, qint64(1));
    const InterviewRecord open = record;
    record.beginSegment(at(20)); // already listening: nothing at all changes
    QCOMPARE(record, open);
    record.closeSegment(at(5)); // before the start: ends at the start, updatedAt as given
    QCOMPARE(record.segments.last().endedAt, at(10));
    QCOMPARE(record.updatedAt, at(5));
    QCOMPARE(record.revision, qint64(1));
    const InterviewRecord closed = record;
    // With no open segment, closing is a no-op: the end stays at second 10 and updatedAt does not
    // move to 50.
    record.closeSegment(at(50));
    QCOMPARE(record, closed);
    record.endedAt = at(60);
    record.beginSegment(at(70)); // resuming an ended meeting opens it again
    QCOMPARE(record.segments.size(), 2);
    QVERIFY(!record.endedAt);
    QCOMPARE(record.revision, qint64(2));
    QCOMPARE(record.updatedAt, at(70));
}

void InterviewRecordsTest::elapsed()
{
    InterviewRecord record(u"o"_s, InterviewSetup(), at(0));
    // Without segments nothing has elapsed, however late the given time.
    QCOMPARE(record.elapsed(at(100)), qint64(0));
    const QDateTime start = at(0);
    // The fractions show where rounding happens: the sum is 8.2 s and truncates to 8, whereas
    // truncating each segment first would give 1 + 1 + 0 + 5 = 7. The third segment must count as
    // zero and not take its 5 s off the total.
    record.segments = {{start, start.addMSecs(1600)},
                       {start.addSecs(10), start.addSecs(10).addMSecs(1600)},
                       {start.addSecs(20), start.addSecs(15)},
                       {start.addSecs(30), std::nullopt}};
    // 1.6 + 1.6 + 0 (ends before it starts) + 5 (open, up to the given time), truncated once.
    QCOMPARE(record.elapsed(start.addSecs(35)), qint64(8));
}

// The title falls through in order: the trimmed meeting title, company and role joined by a middle
// dot, whichever of the two is set, the mode's name, and last "Meeting" for an unknown mode.
void InterviewRecordsTest::titles_data()
{
    QTest::addColumn<std::optional<QString>>("meetingTitle");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    QTest::newRow("trimmed title") << std::optional(u"  Sync \n"_s) << u"Acme"_s << QString() << u"general"_s
                                   << u"Sync"_s;
    QTest::newRow("blank title, company and role")
        << std::optional(u"   "_s) << u"Acme"_s << u"CTO"_s << u"general"_s << u"Acme \u00B7 CTO"_s;
    QTest::newRow("role alone") << std::optional<QString>() << QString() << u"CTO"_s << u"general"_s << u"CTO"_s;
    // Only the meeting title is trimmed. A company of one space is not empty, so it becomes the
    // title and the mode name is not reached.
    QTest::newRow("blank company counts") << std::optional<QString>() << u" "_s << QString() << u"coding"_s << u" "_s;
    QTest::newRow("mode name") << std::optional<QString>() << QString() << QString() << u"team_meet"_s
                               << u"Discussion"_s;
    QTest::newRow("unknown mode") << std::optional<QString>() << QString() << QString() << u"custom-1"_s
                                  << u"Meeting"_s;
}

void InterviewRecordsTest::titles()
{
    QFETCH(std::optional<QString>, meetingTitle);
    QFETCH(QString, company);
    QFETCH(QString, role);
    QFETCH(QString, mode);
    QFETCH(QString, title);
    InterviewSetup setup;
    setup.meetingTitle = meetingTitle;
    setup.company = company;
    setup.role = role;
    setup.modeID = mode;
    QCOMPARE(InterviewRecord(u"o"_s, setup, at(0)).title(), title);
}

// A summary drops the transcript, messages, debrief and long setup texts but keeps counts,
// segments and document names and sizes, so a list can describe a record without its content.
void InterviewRecordsTest::metadataAndExportable()
{
    const InterviewRecord record = fullRecord();
    const InterviewRecord summary = record.metadata();
    QVERIFY(!summary.hasDetails());
    QVERIFY(summary.transcript.isEmpty() && summary.messages.isEmpty() && !summary.debrief);
    QCOMPARE(summary.transcriptLineCount, std::optional<qint64>(3));
    QCOMPARE(summary.messageCount, std::optional<qint64>(4));
    QVERIFY(summary.setup.resume.isEmpty() && summary.setup.jobDescription.isEmpty());
    QCOMPARE(summary.setup.documents->first().name, u"cv.pdf"_s);
    QCOMPARE(summary.setup.documents->first().byteCount, qint64(1234));
    QVERIFY(summary.setup.documents->first().text.isEmpty());
    QCOMPARE(summary.segments, record.segments);
    QCOMPARE(summary.debriefError, record.debriefError);
    // The summary's lists are already empty, so counting them again would give 0 and 0; the counts
    // of 3 and 4 have to be carried over.
    QCOMPARE(summary.metadata(), summary); // a summary keeps its counts

    // Without details, the answer comes from the counts. Two zeros mean there is nothing to
    // export.
    InterviewRecord empty = summary;
    empty.transcriptLineCount = 0;
    empty.messageCount = 0;
    QVERIFY(!empty.hasExportableContent());
    // A missing count is unknown, not zero, so the record is taken to have content.
    empty.messageCount.reset();
    QVERIFY(empty.hasExportableContent());
    QVERIFY(record.hasExportableContent());
    // A new record has no counts either, but its details are present and empty, so the answer is
    // no.
    QVERIFY(!InterviewRecord(u"o"_s, InterviewSetup(), at(0)).hasExportableContent());

    InterviewSetup later;
    later.scheduledForLater = true;
    InterviewRecord scheduled(u"o"_s, later, at(0));
    QVERIFY(scheduled.isScheduled() && !scheduled.isUnfinished());
    // The setup passed in does not ask for a later start, yet the result must stay scheduled:
    // editing a planned meeting does not unschedule it.
    QVERIFY(scheduled.updatingScheduledSetup(InterviewSetup(), at(5))->setup.scheduledForLater == true);
    scheduled.beginSegment(at(1));
    QVERIFY(!scheduled.isScheduled() && scheduled.isUnfinished());
    // Once a segment has begun the meeting is no longer scheduled, and the update returns nothing
    // instead of a changed record.
    QVERIFY(!scheduled.updatingScheduledSetup(InterviewSetup(), at(5)));
}

// A line with a segment index belongs to that segment alone. One without is matched by time, with
// both ends of the segment included and an open segment having no upper end.
void InterviewRecordsTest::linesOfSegment()
{
    InterviewRecord record(u"o"_s, InterviewSetup(), at(0));
    record.segments = {{at(0), at(10)}, {at(10), at(20)}, {at(30), std::nullopt}};
    record.transcript = {{u"a"_s, at(5), std::nullopt},
                         {u"edge"_s, at(10), std::nullopt},
                         {u"b"_s, at(15), 2},
                         {u"c"_s, at(40), std::nullopt},
                         {u"d"_s, at(1), 1}};
    const auto texts = [&record](qsizetype index) {
        QStringList result;
        for (const auto &line : record.lines(index))
            result << line.text;
        return result;
    };
    // "edge" was spoken at second 10, the end of the first segment and the start of the second, so
    // it is listed in both.
    QCOMPARE(texts(0), QStringList({"a", "edge"}));
    QCOMPARE(texts(1), QStringList({"edge", "d"})); // "b" carries index 2 whatever its time
    QCOMPARE(texts(2), QStringList({"b", "c"}));
    // Indexes just outside the list give no lines.
    QVERIFY(texts(-1).isEmpty() && texts(3).isEmpty());
    // The full text ignores segments: each line appears once in stored order, so "edge" is not
    // repeated and "d" stays last despite its early time.
    QCOMPARE(record.fullTranscript(), u"a\nedge\nb\nc\nd"_s);
}

void InterviewRecordsTest::setupDecoding()
{
    // The smallest form used here that decodes: it must equal a default setup, in which listening
    // to audio is on although no audioEnabled is stored.
    const QJsonObject texts{
        {"modeID", u"interview"_s}, {"company", ""}, {"role", ""}, {"jobDescription", ""}, {"resume", ""}};
    QCOMPARE(InterviewSetup::fromJson(texts), InterviewSetup());
    QVERIFY(InterviewSetup::fromJson(texts)->listensToAudio());
    QJsonObject noMode = texts;
    noMode.remove("modeID");
    QVERIFY(!InterviewSetup::fromJson(noMode));
    QJsonObject badPreferences = texts;
    // A nested object that is present but incomplete fails the whole setup; it is not dropped as
    // if it were absent.
    badPreferences.insert("lastInterview", QJsonObject{{"modeID", u"x"_s}});
    QVERIFY(!InterviewSetup::fromJson(badPreferences));

    // Equality must reach the text inside a document and single milliseconds of the date, because
    // patches and readiness checks depend on noticing a changed setup.
    InterviewSetup a = fullRecord().setup;
    InterviewSetup b = a;
    (*b.documents)[0].text += u"!"_s;
    QVERIFY(!(a == b));
    b = a;
    b.scheduledAt = b.scheduledAt->addMSecs(1);
    QVERIFY(!(a == b));
    QCOMPARE(InterviewSetup::fromJson(a.toJson()), a);

    InterviewSetup longTexts;
    // Preferences cut long texts: 400 characters come back as 300.
    longTexts.company = QString(400, u'c');
    QCOMPARE(InterviewPreferences(longTexts).company.size(), 300);
}

// The budget is split evenly among the documents. Each share is filled with windows of 1,200
// characters, joined by three characters, and the result is cut at the share less a reserve of
// 250.
void InterviewRecordsTest::documentExcerpts_data()
{
    QTest::addColumn<int>("documents");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("budget");
    QTest::addColumn<int>("excerptLength");
    // Three documents share 8,000: 2,666 each, two windows of 1,200 joined by a line feed, an ellipsis and a
    // line feed, under the cut at 2,416.
    QTest::newRow("three documents") << 3 << 5000 << 8000 << 2403;
    // Six windows and five joins make 7,215 characters, within the cut at 7,750. A seventh would
    // bring it to 8,418.
    QTest::newRow("one long document") << 1 << 20000 << 8000 << 6 * 1200 + 5 * 3;
    // Two windows and a join make 2,403, which exceeds 2,500 - 250 = 2,250, so here the cut
    // decides the length.
    QTest::newRow("cut at budget less reserve") << 1 << 20000 << 2500 << 2250;
    // A budget below the reserve keeps what the budget allows rather than a single character.
    QTest::newRow("small budget") << 1 << 5000 << 100 << 100;
    // Taking the reserve off 300 would leave only 50. The expected 250 shows that the cut stays at
    // 250 while the budget can cover that much.
    QTest::newRow("budget just above the reserve") << 1 << 5000 << 300 << 250;
    // An empty document still gets its entry, with empty text, so results line up with the
    // documents by count.
    QTest::newRow("empty document") << 1 << 0 << 8000 << 0;
}

void InterviewRecordsTest::documentExcerpts()
{
    QFETCH(int, documents);
    QFETCH(int, length);
    QFETCH(int, budget);
    QFETCH(int, excerptLength);
    InterviewSetup setup;
    setup.documents = QList<MeetingDocument>();
    for (int i = 0; i < documents; ++i)
        setup.documents->append({QUuid::createUuid(), u"doc%1"_s.arg(i), length, QString(length, u'x')});
    // The query shares no word with a text of x's, so the length depends on the windows and the
    // budget, not on the scoring.
    const auto excerpts = setup.documentExcerpts(u"anything"_s, budget);
    QCOMPARE(excerpts.size(), documents);
    for (const auto &excerpt : excerpts) {
        QCOMPARE(excerpt.text.size(), excerptLength);
        QVERIFY(!excerpt.complete);
    }
}

// Covers both ways to hand documents on: excerpts chosen by the words they share with a question,
// and full texts with a length cap.
void InterviewRecordsTest::fullDocuments()
{
    // The windows sharing most content words win, then go back into document order.
    QString text = QString(1000, u'.') + u" kubernetes cluster scaling "_s + QString(3000, u'.') +
                   u" kubernetes cluster "_s + QString(3000, u'.');
    // Three documents share the budget of 6,000, the blank one included, though fullDocuments()
    // leaves it out. The first has a passage with three of the question's words and one with only
    // two.
    InterviewSetup setup;
    setup.documents = QList<MeetingDocument>{{QUuid::createUuid(), u"notes"_s, 1, text},
                                             {QUuid::createUuid(), u"blank"_s, 1, u" \n\t"_s},
                                             {QUuid::createUuid(), u"long"_s, 1, QString(150'000, u'a')}};
    const auto excerpt =
        setup.documentExcerpts(u"How is the kubernetes cluster scaling?"_s, 6000).first().text; // 2,000 each
    QVERIFY(excerpt.contains(u"kubernetes cluster scaling"_s));
    const auto whole = setup.fullDocuments();
    QCOMPARE(whole.size(), 2); // the blank one is dropped
    // The cap is 100,000 characters per document, so the text of 150,000 is shortened.
    QCOMPARE(whole.at(1).text.size(), 100'000);
    QVERIFY(whole.at(1).complete);
}

// Limits are inclusive: five documents, 10 MB each and 25 MB in all, with a megabyte of 1,048,576
// bytes. Existing documents count towards the number and the total.
void InterviewRecordsTest::documentPolicy_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QString>("error");
    const QString count = u"Attach at most 5 documents per meeting."_s;
    const QString size = u"Files must be at most 10 MB each and 25 MB total."_s;
    const qint64 tenMB = 10'485'760;
    // Four and two make six, and one of the new files is empty too. The expected message shows
    // that the number is checked before the sizes.
    QTest::newRow("count before sizes") << 4 << QList<qint64>{0, 1} << count;
    QTest::newRow("exactly five") << 4 << QList<qint64>{1} << QString();
    // An empty file is refused with the same message as one that is too large.
    QTest::newRow("empty file") << 0 << QList<qint64>{0} << size;
    QTest::newRow("exactly 10 MB") << 0 << QList<qint64>{tenMB} << QString();
    QTest::newRow("over 10 MB") << 0 << QList<qint64>{tenMB + 1} << size;
    // Each file is within its own limit, but 31,457,280 bytes exceed the total of 26,214,400.
    QTest::newRow("three of 10 MB") << 0 << QList<qint64>{tenMB, tenMB, tenMB} << size;
    // Two existing files of 2.5 MB and two new ones of 10 MB come to exactly 25 MB.
    QTest::newRow("exactly 25 MB in all") << 2 << QList<qint64>{tenMB, tenMB} << QString();
    // Five documents pass the number check, so the refusal comes from the total: 7.5 + 20 = 27.5
    // MB.
    QTest::newRow("over 25 MB in all") << 3 << QList<qint64>{tenMB, tenMB} << size;
}

void InterviewRecordsTest::documentPolicy()
{
    QFETCH(int, existing);
    QFETCH(QList<qint64>, sizes);
    QFETCH(QString, error);
    QList<MeetingDocument> documents;
    // The texts are left empty, so the totals can only come from the recorded byte count.
    for (int i = 0; i < existing; ++i)
        documents.append({QUuid::createUuid(), u"d"_s, 2'621'440, QString()}); // 2.5 MB each
    const auto result = MeetingDocumentPolicy::validate(documents, sizes);
    QCOMPARE(result ? QString() : result.error().description(), error);
}

// Starting needs a validated setup, no error and, if that setup listens to audio, working audio.
// The checks flip one condition at a time.
void InterviewRecordsTest::readiness()
{
    InterviewSetup setup;
    InterviewReadiness readiness;
    QVERIFY(!readiness.canStart());
    InterviewSetup silent = setup;
    silent.audioEnabled = false;
    readiness.validatedSetup = silent;
    // With audio off the meeting may start even though the permissions have not passed.
    QVERIFY(readiness.canStart() && readiness.canStart(silent) && !readiness.permissionsPassed());
    readiness.validatedSetup = setup;
    QVERIFY(!readiness.canStart());
    readiness.audioWorks = true;
    QVERIFY(readiness.canStart(setup));
    // Validation holds only for the setup it was made with: changing the company afterwards blocks
    // the start until it is validated again.
    InterviewSetup changed = setup;
    changed.company = u"Other"_s;
    QVERIFY(!readiness.canStart(changed));
    // An error blocks the start although the setup is validated and audio works.
    readiness.error = u"No audio buffers received."_s;
    QVERIFY(!readiness.canStart());
}

// A patch made from two versions, stored and read back, must turn the older into the newer. The
// edits touch each kind of change: lines corrected and added, a message dropped and another
// rewritten, a new setup, and the meeting's end.
void InterviewRecordsTest::patchRebuildsUpdatedVersion()
{
    InterviewRecord previous = meeting(u"o"_s, 5, 3);
    previous.storageGeneration = 7;
    InterviewRecord updated = previous;
    updated.storageGeneration = 8;
    updated.transcript[2].text = u"corrected"_s;
    updated.transcript.append({u"new line"_s, at(100), 0});
    // A removed message has no entry of its own; the patch tells of it through a message count of
    // 5.
    updated.messages.removeLast();                        // 5 messages left
    updated.messages[2].text = u"rewritten"_s;            // changed in the middle
    updated.messages[3].contextNote = u"only the note"_s; // not journalled
    updated.setup.company = u"Other"_s;
    updated.closeSegment(at(200));
    updated.endedAt = at(201);
    updated.debrief = u"d"_s;

    const InterviewRecordPatch patch(previous, updated);
    QCOMPARE(patch.transcriptOffset, qint64(2));
    QCOMPARE(patch.transcript.size(), qint64(4));
    QCOMPARE(patch.messageCount, qint64(5));
    QCOMPARE(patch.messages.keys(), QList<qint64>({2}));
    QVERIFY(patch.setup);

    // Through its stored form, as replay reads it.
    const auto decoded = InterviewRecordPatch::fromJson(
        QJsonDocument::fromJson(QJsonDocument(patch.toJson()).toJson(QJsonDocument::Compact)).object());
    QVERIFY(decoded);
    InterviewRecord replayed = previous;
    QVERIFY(decoded->apply(replayed));
    InterviewRecord expected = updated;
    // The note is the one edit the patch does not carry, so replay leaves message 3 without it, as
    // in the older version.
    expected.messages[3].contextNote.reset();
    QCOMPARE(replayed, expected);
}

// Saving an unchanged record still makes a valid patch, which moves only the storage generation
// from 1 to 2.
void InterviewRecordsTest::patchOfEqualVersions()
{
    InterviewRecord previous = meeting(u"o"_s, 2, 1);
    previous.storageGeneration = 1;
    InterviewRecord same = previous;
    same.storageGeneration = 2;
    const InterviewRecordPatch patch(previous, same);
    // An offset equal to the transcript's length means that no line is replaced or added.
    QCOMPARE(patch.transcriptOffset, qint64(2));
    QVERIFY(patch.transcript.isEmpty() && patch.messages.isEmpty() && !patch.setup);
    QCOMPARE(patch.messageCount, qint64(2));
    // The messages member is written even when empty, as an empty object.
    QCOMPARE(patch.toJson().value("messages"_L1), QJsonValue(QJsonObject()));
    QVERIFY(patch.apply(previous));
    QCOMPARE(previous, same);
}

void InterviewRecordsTest::patchRefusesWrongBase_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("generation gap") << u"gap"_s;
    QTest::newRow("other record") << u"id"_s;
    QTest::newRow("offset past the transcript") << u"offset"_s;
    QTest::newRow("message index past the count") << u"index"_s;
    QTest::newRow("message hole") << u"hole"_s;
}

// Starts from a patch that fits, generation 3 to 4, and spoils one thing per row. The added line
// matters: if apply() changed the record before refusing, the final comparison would show it.
void InterviewRecordsTest::patchRefusesWrongBase()
{
    QFETCH(QString, fault);
    InterviewRecord base = meeting(u"o"_s, 2, 1);
    base.storageGeneration = 3;
    InterviewRecord next = base;
    next.storageGeneration = 4;
    next.transcript.append({u"new line"_s, at(50), 0});
    InterviewRecordPatch patch(base, next);
    // Generation 5 on a record at 3 means that save 4 is missing.
    if (fault == "gap"_L1) patch.generation = 5;
    if (fault == "id"_L1) patch.id = QUuid::createUuid();
    // The base has two lines, so 2 would append and 3 would leave a gap.
    if (fault == "offset"_L1) patch.transcriptOffset = 3;
    // With a count of 2 the valid indexes are 0 and 1.
    if (fault == "index"_L1) patch.messages.insert(2, base.messages.first());
    // The base holds messages 0 and 1 and the patch brings 3, so a count of 4 leaves nothing to
    // put at index 2.
    if (fault == "hole"_L1) {
        patch.messageCount = 4;
        patch.messages.insert(3, base.messages.first());
    }
    // Left whole, so a journal's replay can stop there and keep the record as it stood.
    const InterviewRecord before = base;
    QVERIFY(!patch.apply(base));
    QCOMPARE(base, before);
}

// A frame is a 4-byte big-endian length followed by its body. A tail that merely stops short is an
// interrupted write and not damage; a length that no frame can have is damage.
void InterviewRecordsTest::journalFrames_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("frames");
    QTest::addColumn<qint64>("validLength");
    QTest::addColumn<qint64>("damagedAt"); // -1: no damage
    // The length is given apart from the body so that rows can claim more bytes than follow, or
    // none.
    const auto frame = [](quint32 length, QByteArray body) {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian(length, bytes.data());
        return bytes + body;
    };
    // Frames of 7 and 5 bytes, so the rows that build on them expect a valid length of 12.
    const QByteArray two = frame(3, "abc") + frame(1, "d");
    const qint64 end = two.size();
    QTest::newRow("empty") << QByteArray() << 0 << qint64(0) << qint64(-1);
    QTest::newRow("whole frames") << two << 2 << end << qint64(-1);
    // The explicit size is needed because a plain literal would end at its first zero byte. Three
    // bytes cannot hold a length, so they count as a torn tail.
    QTest::newRow("three loose bytes") << two + QByteArray("\0\0\0", 3) << 2 << end << qint64(-1);
    QTest::newRow("torn body") << two + frame(10, "short") << 2 << end << qint64(-1);
    // 16,777,216 is the largest length allowed, so this reads as a body cut short. One more, in
    // the next row, is damage at the frame's start.
    QTest::newRow("largest length, body cut") << frame(16'777'216, "x") << 0 << qint64(0) << qint64(-1);
    QTest::newRow("length too large") << two + frame(16'777'217, "x") << 2 << end << end;
    QTest::newRow("zero length") << frame(0, {}) << 0 << qint64(0) << qint64(0);
    // Parsing stops at the damage: the whole frame "e" behind it is not returned, since nothing
    // past a bad length shows where the next frame begins.
    QTest::newRow("zero length after frames") << two + frame(0, "abc") + frame(1, "e") << 2 << end << end;
}

void InterviewRecordsTest::journalFrames()
{
    QFETCH(QByteArray, data);
    QFETCH(int, frames);
    QFETCH(qint64, validLength);
    QFETCH(qint64, damagedAt);
    const auto parsed = InterviewJournal::parse(data);
    QCOMPARE(parsed.bodies.size(), frames);
    QCOMPARE(parsed.offsets.size(), frames);
    // In both cases this is the end of the last whole frame. Only damagedAt tells a torn tail from
    // damage.
    QCOMPARE(parsed.validLength, validLength);
    QCOMPARE(parsed.damagedAt.value_or(-1), damagedAt);
}

void InterviewRecordsTest::sessionPresentation()
{
    using P = InterviewSessionPresentation;
    InterviewRecord live = meeting(u"me"_s, 0, 0);
    InterviewRecord other = meeting(u"other"_s, 0, 0);
    InterviewRecord stopped = meeting(u"me"_s, 0, 0);
    stopped.endedAt = at(100);
    InterviewRecord unended = meeting(u"me"_s, 0, 0);
    const std::optional<QString> me(u"me"_s);
    QCOMPARE(MeetingPresentation::resolve(live, std::nullopt, me), P::live);
    // Another owner's current meeting is not shown, and it also keeps the user's own stopped
    // meeting from being presented as ended.
    QCOMPARE(MeetingPresentation::resolve(other, stopped, me), P::dashboard);
    // Without a signed-in user neither record is shown, whoever owns it.
    QCOMPARE(MeetingPresentation::resolve(live, stopped, std::nullopt), P::dashboard);
    QCOMPARE(MeetingPresentation::resolve(std::nullopt, stopped, me), P::ended);
    // The second record is presented as ended only if it has an end time.
    QCOMPARE(MeetingPresentation::resolve(std::nullopt, unended, me), P::dashboard);
}

void InterviewRecordsTest::upcomingMeetings()
{
    // The creation time is a parameter because it breaks ties between meetings planned for the
    // same moment.
    const auto scheduled = [](const QString &name, std::optional<QDateTime> when, int created) {
        InterviewSetup setup;
        setup.scheduledForLater = true;
        setup.scheduledAt = when;
        setup.meetingTitle = name;
        return InterviewRecord(u"me"_s, setup, at(created));
    };
    InterviewRecord started = scheduled(u"started"_s, at(10), 0);
    started.beginSegment(at(1));
    InterviewRecord ended = scheduled(u"ended"_s, at(10), 0);
    ended.endedAt = at(2);
    // Started, ended and unscheduled meetings must be left out. The rest sort by date, then by
    // creation, with undated ones last. "tie newer" stands before "tie older" so that keeping the
    // input order would fail.
    const QList<InterviewRecord> records{scheduled(u"undated"_s, std::nullopt, 0),
                                         scheduled(u"late"_s, at(500), 0),
                                         scheduled(u"tie newer"_s, at(100), 5),
                                         started,
                                         scheduled(u"tie older"_s, at(100), 1),
                                         ended,
                                         meeting(u"me"_s, 0, 0)};
    QStringList titles;
    for (const auto &record : MeetingPresentation::upcoming(records))
        titles << record.title();
    QCOMPARE(titles, QStringList({"tie older", "tie newer", "late", "undated"}));
    QVERIFY(MeetingPresentation::upcoming({}).isEmpty());
}

// A title that is only the mode's name gets "Meeting" in front; titles from the company or the
// meeting itself are shown as they are. An unknown mode thus reads "Meeting" twice.
void InterviewRecordsTest::displayTitles()
{
    InterviewSetup setup;
    QCOMPARE(MeetingPresentation::displayTitle(InterviewRecord(u"o"_s, setup, at(0))), u"Meeting \u00B7 Interview"_s);
    setup.modeID = u"custom"_s;
    QCOMPARE(MeetingPresentation::displayTitle(InterviewRecord(u"o"_s, setup, at(0))), u"Meeting \u00B7 Meeting"_s);
    setup.company = u" "_s;
    QCOMPARE(MeetingPresentation::displayTitle(InterviewRecord(u"o"_s, setup, at(0))), u" "_s);
    setup.meetingTitle = u" Sync "_s;
    QCOMPARE(MeetingPresentation::displayTitle(InterviewRecord(u"o"_s, setup, at(0))), u"Sync"_s);
}

// The rows sit on either side of each change of unit. Values round down, so 3,599 s is 59 minutes
// and 86,399 s is 23 hours.
void InterviewRecordsTest::countdown_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("now") << 0.0 << u"Starting now"_s;
    QTest::newRow("past") << -30.0 << u"Starting now"_s;
    QTest::newRow("59 s") << 59.0 << u"In less than a minute"_s;
    QTest::newRow("60 s") << 60.0 << u"In 1 minute"_s;
    QTest::newRow("119 s") << 119.0 << u"In 1 minute"_s;
    QTest::newRow("3599 s") << 3599.0 << u"In 59 minutes"_s;
    QTest::newRow("3600 s") << 3600.0 << u"In 1 hour"_s;
    QTest::newRow("86399 s") << 86399.0 << u"In 23 hours"_s;
    // "Tomorrow" covers 24 up to 48 hours ahead, whatever the calendar day.
    QTest::newRow("86400 s") << 86400.0 << u"Tomorrow"_s;
    QTest::newRow("172799 s") << 172799.0 << u"Tomorrow"_s;
    QTest::newRow("172800 s") << 172800.0 << u"In 2 days"_s;
    QTest::newRow("259199 s") << 259199.0 << u"In 2 days"_s;
}

void InterviewRecordsTest::countdown()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(MeetingTimeLabels::countdown(at(0).addMSecs(qint64(seconds * 1000)), at(0)), text);
}

// The sign is U+2212, not a hyphen, and seconds are dropped: -30 s becomes zero and takes a plus,
// while -60 s is the first negative offset shown.
void InterviewRecordsTest::offsets_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("+19800") << 19800 << u"GMT+05:30"_s;
    QTest::newRow("+20700") << 20700 << u"GMT+05:45"_s;
    QTest::newRow("-12600") << -12600 << u"GMT\u221203:30"_s;
    QTest::newRow("-30") << -30 << u"GMT+00:00"_s;
    QTest::newRow("-60") << -60 << u"GMT\u221200:01"_s;
}

void InterviewRecordsTest::offsets()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(MeetingTimeLabels::offset(QTimeZone(seconds), at(0)), text);
}

// Both an empty and an unknown zone id must give the system zone's label. The test compares
// against the machine's own zone, so it does not depend on where it runs.
void InterviewRecordsTest::dateLabelFallsBackToSystemZone()
{
    const QString system = MeetingTimeLabels::dateLabel(at(0), QString());
    QVERIFY(system.endsWith(MeetingTimeLabels::offset(QTimeZone::systemTimeZone(), at(0))));
    QCOMPARE(MeetingTimeLabels::dateLabel(at(0), u"Not/AZone"_s), system);
    QVERIFY(MeetingTimeLabels::dateLabel(at(0), u"Asia/Kolkata"_s).endsWith(u" \u00B7 GMT+05:30"_s));
}

void InterviewRecordsTest::timeZones()
{
    // Old zone names map to current ones by exact spelling; an id in another case comes back
    // unchanged.
    QCOMPARE(MeetingTimeLabels::canonicalZone(u"Asia/Calcutta"_s), u"Asia/Kolkata"_s);
    QCOMPARE(MeetingTimeLabels::canonicalZone(u"asia/calcutta"_s), u"asia/calcutta"_s);
    const QStringList &zones = MeetingTimeLabels::zoneIdentifiers();
    QVERIFY(zones.size() > 300);
    // The list offers each of these places once, under its current name.
    QVERIFY(zones.contains(u"Europe/Kyiv"_s) && !zones.contains(u"Europe/Kiev"_s));
    QVERIFY(zones.contains(u"Asia/Kolkata"_s) && !zones.contains(u"Asia/Calcutta"_s));
    QVERIFY(std::is_sorted(zones.begin(), zones.end()));

    // A fixed January date, because offsets are matched for a given moment: New York is at -05:00
    // in winter and -04:00 in summer.
    const QDateTime winter(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);
    QCOMPARE(MeetingTimeLabels::matchingZones(u"  "_s, winter), zones);
    QVERIFY(MeetingTimeLabels::matchingZones(u"new york"_s, winter).contains(u"America/New_York"_s));
    // The query may be copied from an offset label, with its prefix and U+2212, or typed with a
    // hyphen and no prefix. Both must find the same zones.
    const QStringList unicodeMinus = MeetingTimeLabels::matchingZones(u"GMT\u221205:00"_s, winter);
    QVERIFY(unicodeMinus.contains(u"America/New_York"_s));
    QCOMPARE(MeetingTimeLabels::matchingZones(u"-05:00"_s, winter), unicodeMinus);
    QVERIFY(MeetingTimeLabels::matchingZones(u"+05:30"_s, winter).contains(u"Asia/Kolkata"_s));
}

// Drafts are kept per record id, with nullopt as the key of the meeting not yet created. Storing
// again under a key replaces its draft.
void InterviewRecordsTest::draftCache()
{
    MeetingDraftCache drafts;
    InterviewSetup first;
    first.company = u"first"_s;
    InterviewSetup second;
    second.company = u"second"_s;
    const QUuid id = QUuid::createUuid();
    drafts.store(first, std::nullopt);
    drafts.store(second, std::nullopt);
    drafts.store(first, id);
    QCOMPARE(drafts.setup(std::nullopt), second);
    QCOMPARE(drafts.setup(id), first);
    QVERIFY(!drafts.setup(QUuid::createUuid()));
    // A null id is a key of its own and must not be confused with nullopt.
    QVERIFY(!drafts.setup(QUuid())); // a record id never reads the new meeting's draft
    // Removing an id that has no draft leaves the others alone.
    drafts.remove(QUuid::createUuid());
    QCOMPARE(drafts.setup(id), first);
    drafts.remove(std::nullopt);
    QVERIFY(!drafts.setup(std::nullopt) && drafts.setup(id));
    drafts.removeAll();
    QVERIFY(!drafts.setup(id));
}

// The queue holds one copy per record: store() replaces it, while retry() puts a record back only
// if none is waiting.
void InterviewRecordsTest::checkpointQueue()
{
    InterviewCheckpointQueue queue;
    QVERIFY(!queue.pop());
    InterviewRecord a = meeting(u"o"_s, 1, 0);
    const InterviewRecord b = meeting(u"o"_s, 2, 0);
    queue.store(a);
    queue.store(b);
    a.transcript.append({u"newest"_s, at(9), 0});
    queue.store(a);
    // Three stores leave two entries, since the second copy of a took the place of the first.
    QCOMPARE(queue.size(), 2);
    // A failed write is kept for the next try, but never over a newer copy.
    InterviewRecord stale = a;
    stale.transcript.removeLast();
    queue.retry(stale);
    QList<InterviewRecord> popped;
    while (auto record = queue.pop())
        popped << *record;
    QCOMPARE(popped.size(), 2);
    // The popped a must be the version with the newest line, not the stale one. The order of the
    // two is left open.
    QVERIFY(popped.contains(a) && popped.contains(b));
    QVERIFY(queue.isEmpty());
    // With the queue empty there is no newer copy, so the same stale record is now accepted.
    queue.retry(stale);
    QCOMPARE(*queue.pop(), stale);
}

// This main sets up a QCoreApplication, so the tests need no display. The moc output is included
// below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(InterviewRecordsTest)
#include "tst_interview_records.moc"
