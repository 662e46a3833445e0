#include "app/ChatMessage.h"
#include "records/ContextNoteText.h"
#include "records/LiveMeetingNotes.h"
#include "records/MeetingNote.h"

#include <QSignalSpy>

#include <QTest>

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void contextNoteSplit_data();
    void contextNoteSplit();
    void chatMessageNote();
    void meetingNote_data();
    void meetingNote();
    void liveNotesListAndRemoval();
};

Q_DECLARE_METATYPE(MeetingNote::Kind)

void RecordsTest::contextNoteSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("note");
    QTest::addColumn<QString>("response");
    using Note = std::optional<QString>;
    QTest::newRow("no element") << "  Plain answer.\n" << Note() << "Plain answer.";
    QTest::newRow("note and answer") << "<context_note> From your resume </context_note>\n\nI led the team."
                                     << Note("From your resume") << "I led the team.";
    QTest::newRow("opening tag arriving") << "<context_n" << Note() << "";
    QTest::newRow("whole opening tag only") << " <context_note>" << Note() << "";
    QTest::newRow("closing tag missing") << "<context_note>note so far" << Note() << "";
    QTest::newRow("empty note") << "<context_note>  </context_note> Answer" << Note() << "Answer";
    QTest::newRow("tag later in text") << "Answer <context_note>x</context_note>" << Note()
                                       << "Answer <context_note>x</context_note>";
    QTest::newRow("case matters") << "<CONTEXT_NOTE>x</CONTEXT_NOTE> y" << Note() << "<CONTEXT_NOTE>x</CONTEXT_NOTE> y";
    QTest::newRow("empty") << "" << Note() << "";
}

void RecordsTest::contextNoteSplit()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, note);
    QFETCH(QString, response);
    const ContextNoteText::Split split = ContextNoteText::split(text);
    QCOMPARE(split.note, note);
    QCOMPARE(split.response, response);
}

void RecordsTest::chatMessageNote()
{
    ChatMessage answer;
    answer.role = ChatMessage::Role::assistant;
    answer.text = "<context_note>Resume</context_note> The answer.";
    QCOMPARE(answer.contextNote(), "Resume");
    QCOMPARE(answer.responseText(), "The answer.");
    answer.savedContextNote = QStringLiteral("Saved");
    QCOMPARE(answer.contextNote(), "Saved"); // the kept note wins over the text's
    answer.text = "<context_note>Still arriv";
    QCOMPARE(answer.responseText(), QString());
}

void RecordsTest::meetingNote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MeetingNote::Kind>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("markdown");
    using Kind = MeetingNote::Kind;
    QTest::newRow("plain note") << "Budget is 40k" << Kind::note << "Budget is 40k"
                                << "- Budget is 40k _(2:05 PM)_";
    QTest::newRow("action item") << "action: send the deck" << Kind::actionItem << "send the deck"
                                 << "- [ ] **Action:** send the deck _(2:05 PM)_";
    QTest::newRow("tag in capitals, tabs and spaces trimmed")
        << "ACTION:\t  Call Dana  \t" << Kind::actionItem << "Call Dana"
        << "- [ ] **Action:** Call Dana _(2:05 PM)_";
    QTest::newRow("decision") << "Decision: ship on Friday" << Kind::decision << "ship on Friday"
                              << "- **Decision:** ship on Friday _(2:05 PM)_";
    QTest::newRow("decision tag alone") << "decision:" << Kind::decision << ""
                                        << "- **Decision:**  _(2:05 PM)_";
    QTest::newRow("only the first colon splits") << "Action: review: part 2" << Kind::actionItem << "review: part 2"
                                                 << "- [ ] **Action:** review: part 2 _(2:05 PM)_";
    QTest::newRow("tag later in the text is a plain note") << "Next action: none" << Kind::note << "Next action: none"
                                                           << "- Next action: none _(2:05 PM)_";
    QTest::newRow("newline kept in a body") << "action: a\n"
                                            << Kind::actionItem << "a\n"
                                            << "- [ ] **Action:** a\n _(2:05 PM)_";
}

void RecordsTest::meetingNote()
{
    QFETCH(QString, text);
    MeetingNote note{.text = text, .at = QDateTime(QDate(2026, 3, 2), QTime(14, 5), Qt::LocalTime)};
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTEST(note.kind(), "kind");
    QTEST(note.body(), "body");
    QTEST(note.markdownLine(us).replace(QChar(0x202F), u' '), "markdown");
}

void RecordsTest::liveNotesListAndRemoval()
{
    LiveMeetingNotes notes;
    QSignalSpy content(&notes, &LiveMeetingNotes::hasContentChanged);
    QCOMPARE(notes.markdownBullets(), QString());
    QVERIFY(!notes.hasContent());
    notes.setHasTranscriptLines(true);
    QVERIFY(notes.hasContent()); // transcript lines count as content without notes
    notes.setHasTranscriptLines(false);

    const QDateTime at(QDate(2026, 3, 2), QTime(9, 30), Qt::LocalTime);
    const MeetingNote first{.text = "Kickoff", .at = at};
    const MeetingNote second{.text = "action: follow up", .at = at};
    notes.appendNotes({first, second});
    notes.appendNotes({MeetingNote{.id = first.id, .text = "Kickoff again", .at = at}});
    QCOMPARE(notes.count(), 3);
    QCOMPARE(notes.markdownBullets().count(u'\n'), 2); // no line feed after the last line
    QVERIFY(notes.markdownBullets().startsWith("- Kickoff _("));
    QCOMPARE(notes.data(notes.index(1), LiveMeetingNotes::BodyRole).toString(), "follow up");
    QCOMPARE(notes.data(notes.index(1), LiveMeetingNotes::KindRole).toInt(), int(LiveMeetingNotes::Kind::ActionItem));

    notes.removeNote(first); // every note with that id
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.notes().at(0), second);
    notes.removeNote(QStringLiteral("not-an-id"));
    QCOMPARE(notes.count(), 1);
    notes.removeNote(second);
    QVERIFY(!notes.hasContent());
    QCOMPARE(content.size(), 4);
}

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
