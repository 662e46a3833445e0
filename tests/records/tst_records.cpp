#include "app/ChatMessage.h"
#include "records/ContextNoteText.h"

#include <QTest>

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void contextNoteSplit_data();
    void contextNoteSplit();
    void chatMessageNote();
};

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

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
