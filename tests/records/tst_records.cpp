#include "app/ChatMessage.h"
#include "app/ChatMessageRecords.h"
#include "records/ContextNoteText.h"
#include "records/LiveMeetingNotes.h"
#include "records/MeetingNote.h"
#include "records/MeetingNotesExporter.h"

#include <QSignalSpy>

Q_DECLARE_METATYPE(MeetingNote::Kind)

#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTest>

using Summary = MeetingNotesExporter::Summary;

namespace {

const QDateTime exportedAt(QDate(2026, 12, 17), QTime(14, 30)); // local time
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 17), QTime(hour, minute));
}
QString shortTime(int hour, int minute)
{
    return QLocale().toString(QTime(hour, minute), QLocale::ShortFormat);
}
QString exportedText()
{
    return QLocale().toString(exportedAt, QLocale::ShortFormat);
}

ChatMessage message(ChatMessage::Role role, const QString &text)
{
    ChatMessage entry;
    entry.id = QUuid::createUuid();
    entry.role = role;
    entry.text = text;
    return entry;
}

// A session with every section, and hostile text in each of them.
struct Session {
    QString transcript = QStringLiteral("Line one\nLine </textarea> two");
    QList<ChatMessage> chat;
    QList<MeetingNotesExporter::ConversationEntry> messages;
    QList<MeetingNote> notes{{.text = QStringLiteral("Action: send the offer letter "), .at = at(9, 5)},
                             {.text = QStringLiteral("DECISION:\tHire Sam"), .at = at(9, 7)},
                             {.text = QStringLiteral("Risk: budget <unclear> & \"tight\""), .at = at(9, 10)}};
    std::optional<Summary> summary = Summary{QStringLiteral("Team agreed on <b>hiring</b>."),
                                             {QStringLiteral("Hiring")},
                                             {},
                                             {QStringLiteral("Send offer")},
                                             QStringLiteral("model-x")};
    Session()
    {
        chat << message(ChatMessage::Role::user, QStringLiteral("How do I <script>alert(1)</script>?\nSecond line"));
        ChatMessage answer = message(ChatMessage::Role::assistant,
                                     QStringLiteral("<context_note>From your resume</context_note>\nUse O'Brien's "
                                                    "\"approach\" &amp; test."));
        answer.provider = SettingValues::AIProvider::claude;
        chat << answer;
        ChatMessage noted = message(ChatMessage::Role::assistant, QStringLiteral("Plain"));
        noted.savedContextNote = QString();
        chat << noted;
        chat << message(ChatMessage::Role::user, QStringLiteral("<context_note>mine</context_note> hi"));
        messages = ChatMessageRecords::conversation(chat);
    }
};

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void contextNoteSplit_data();
    void contextNoteSplit();
    void chatMessageNote();
    void initTestCase();
    void noteFormat_data();
    void noteFormat();
    void htmlEscapesEveryText();
    void htmlSections_data();
    void htmlSections();
    void markdownDocument();
    void exportWritesIntoDocuments();
    void exportFailureIsReported();
    void liveNotesListAndRemoval();
};

void RecordsTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void RecordsTest::noteFormat_data()
{
    using Kind = MeetingNote::Kind;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("action") << "Action: call Dana" << Kind::actionItem << "call Dana"
                            << "- [ ] **Action:** ";
    QTest::newRow("action in capitals, tabs trimmed") << "ACTION:\t send deck \t" << Kind::actionItem << "send deck"
                                                      << "- [ ] **Action:** ";
    QTest::newRow("decision keeps later colons") << "decision: ship v2: Friday" << Kind::decision << "ship v2: Friday"
                                                 << "- **Decision:** ";
    QTest::newRow("decision body keeps line feeds") << "Decision: a\nb " << Kind::decision << "a\nb"
                                                    << "- **Decision:** ";
    QTest::newRow("other word and colon") << "Risk: budget" << Kind::note << "Risk: budget"
                                          << "- ";
    QTest::newRow("action without colon") << "Action items pending" << Kind::note << "Action items pending"
                                          << "- ";
    QTest::newRow("leading space is not an action") << " action: x" << Kind::note << " action: x"
                                                    << "- ";
}

void RecordsTest::noteFormat()
{
    QFETCH(QString, text);
    QFETCH(MeetingNote::Kind, kind);
    QFETCH(QString, body);
    QFETCH(QString, prefix);
    const MeetingNote note{.text = text, .at = at(9, 5)};
    QCOMPARE(note.kind(), kind);
    QCOMPARE(note.body(), body);
    QCOMPARE(note.markdownLine(), prefix + body + " _(" + shortTime(9, 5) + ")_");
}

void RecordsTest::htmlEscapesEveryText()
{
    const Session session;
    const QString html = MeetingNotesExporter::buildHTML(session.transcript, session.messages, session.notes,
                                                         session.summary, exportedAt);
    for (const char *raw : {"<script>", "</textarea>", "<unclear>", "<b>", "\"tight\"", "<context_note>"})
        QVERIFY2(!html.contains(QLatin1String(raw)), raw);
    QVERIFY(html.contains("<li><strong>&#9744; Action:</strong> send the offer letter <span class=\"time\">" +
                          shortTime(9, 5) +
                          "</span></li>\n"
                          "<li><strong>Decision:</strong> Hire Sam <span class=\"time\">" +
                          shortTime(9, 7) +
                          "</span></li>\n"
                          "<li>Risk: budget &lt;unclear&gt; &amp; &quot;tight&quot; <span class=\"time\">" +
                          shortTime(9, 10) + "</span></li>\n</ul>\n<h2>AI Summary</h2>"));
    QVERIFY(
        html.contains("<p>Team agreed on &lt;b&gt;hiring&lt;/b&gt;.</p>\n<h3>Topics</h3><ul>\n<li>Hiring</li>\n</ul>\n"
                      "<h3>Action items</h3><ul>\n<li>Send offer</li>\n</ul>\n"
                      "<p><em>Generated by Quillet Cloud (model-x)</em></p>\n"));
    QVERIFY(html.contains("<pre class=\"transcript\">Line one\nLine &lt;/textarea&gt; two</pre>\n"));
    QVERIFY(
        html.endsWith("<h2>Conversation</h2>\n"
                      "<div class=\"message user\">\n<p class=\"role\"><strong>You</strong></p>\n"
                      "<p>How do I &lt;script&gt;alert(1)&lt;/script&gt;?<br/>Second line</p>\n</div>"
                      "<div class=\"message assistant\">\n<p class=\"role\"><strong>Assistant (Claude)</strong></p>\n"
                      "<p class=\"context-note\">Context note: From your resume</p>\n"
                      "<p>Use O'Brien's &quot;approach&quot; &amp;amp; test.</p>\n</div>"
                      "<div class=\"message assistant\">\n<p class=\"role\"><strong>Assistant</strong></p>\n"
                      "<p class=\"context-note\">Context note: </p>\n<p>Plain</p>\n</div>"
                      "<div class=\"message user\">\n<p class=\"role\"><strong>You</strong></p>\n"
                      "<p>&lt;context_note&gt;mine&lt;/context_note&gt; hi</p>\n</div>\n</body>\n</html>"));
}

void RecordsTest::htmlSections_data()
{
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<std::optional<Summary>>("summary");
    QTest::addColumn<QString>("body");
    const QString exported = "<h1>Quillet Meeting Notes</h1>\n<p><strong>Exported:</strong> " + exportedText() + "</p>";
    QTest::newRow("nothing to export") << QString() << std::optional<Summary>() << exported;
    QTest::newRow("summary without lists")
        << QString() << std::optional<Summary>(Summary{"S & T", {}, {}, {}, "m"})
        << exported + "<h2>AI Summary</h2>\n<p>S &amp; T</p>\n<p><em>Generated by Quillet Cloud (m)</em></p>\n";
    QTest::newRow("key decisions only")
        << QString() << std::optional<Summary>(Summary{"S", {}, {"Ship"}, {}, "m"})
        << exported + "<h2>AI Summary</h2>\n<p>S</p>\n<h3>Key decisions</h3><ul>\n<li>Ship</li>\n</ul>\n"
                      "<p><em>Generated by Quillet Cloud (m)</em></p>\n";
    QTest::newRow("transcript only") << "a\nb" << std::optional<Summary>()
                                     << exported + "<h2>Live transcript</h2>\n<pre class=\"transcript\">a\nb</pre>\n";
}

void RecordsTest::htmlSections()
{
    QFETCH(QString, transcript);
    QFETCH(std::optional<Summary>, summary);
    QFETCH(QString, body);
    const QString html = MeetingNotesExporter::buildHTML(transcript, {}, {}, summary, exportedAt);
    const QString head = html.left(html.indexOf("<h1>"));
    QVERIFY(head.startsWith("<!DOCTYPE html>\n<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
                            "      xmlns:w=\"urn:schemas-microsoft-com:office:word\">\n<head>\n"));
    QVERIFY(head.contains("font-size: 10pt;\n    background: #f5f5f5;"));
    QVERIFY(head.endsWith("</style>\n</head>\n<body>\n"));
    QCOMPARE(head.count('\n'), 23);
    QCOMPARE(html.mid(head.size()), body + "\n</body>\n</html>");
}

void RecordsTest::markdownDocument()
{
    const Session session;
    const QString markdown = MeetingNotesExporter::buildMarkdown(session.transcript, session.messages, session.notes,
                                                                 session.summary, exportedAt);
    const QString expected =
        "# Quillet Meeting Notes\n\n**Exported:** " + exportedText() +
        "\n\n## Notes\n\n"
        "- [ ] **Action:** send the offer letter _(" +
        shortTime(9, 5) +
        ")_\n"
        "- **Decision:** Hire Sam _(" +
        shortTime(9, 7) +
        ")_\n"
        "- Risk: budget <unclear> & \"tight\" _(" +
        shortTime(9, 10) +
        ")_\n\n"
        "## AI Summary\n\nTeam agreed on <b>hiring</b>.\n\n"
        "### Topics\n\n- Hiring\n\n"
        "### Action items\n\n- [ ] Send offer\n\n"
        "## Live transcript\n\n```\nLine one\nLine </textarea> two\n```\n\n"
        "## Conversation\n\n"
        "### You\n\nHow do I <script>alert(1)</script>?\nSecond line\n\n"
        "### Assistant\n\nContext note: From your resume\n\nUse O'Brien's \"approach\" &amp; test.\n\n"
        "### Assistant\n\nContext note: \n\nPlain\n\n"
        "### You\n\n<context_note>mine</context_note> hi\n";
    QCOMPARE(markdown, expected);
    QCOMPARE(MeetingNotesExporter::buildMarkdown({}, {}, {}, std::nullopt, exportedAt),
             "# Quillet Meeting Notes\n\n**Exported:** " + exportedText() + "\n");
}

void RecordsTest::exportWritesIntoDocuments()
{
    TestEnvironment environment;
    environment.apply();
    const Session session;
    const QDateTime now(QDate(2026, 12, 17), QTime(5, 42, 7), Qt::UTC);
    const QString folder = environment.documentsDir() + "/Quillet";
    QVERIFY(!QFileInfo::exists(folder));

    const auto markdown = MeetingNotesExporter::exportNotes(session.transcript, session.messages, session.notes,
                                                            std::nullopt, MeetingExportFormat::markdown, now);
    QVERIFY2(markdown.has_value(), qPrintable(markdown ? QString() : markdown.error().description()));
    QCOMPARE(*markdown, folder + "/meeting-2026-12-17T05:42:07Z.md");
    QCOMPARE(
        QString::fromUtf8(readFile(*markdown)),
        MeetingNotesExporter::buildMarkdown(session.transcript, session.messages, session.notes, std::nullopt, now));

    // A second export in the same second gets its own file.
    const auto again =
        MeetingNotesExporter::exportNotes("other", {}, {}, std::nullopt, MeetingExportFormat::markdown, now);
    QVERIFY(again.has_value());
    QCOMPARE(*again, folder + "/meeting-2026-12-17T05:42:07Z-2.md");
    QVERIFY(readFile(*markdown).contains("Second line"));

    const auto html = MeetingNotesExporter::exportNotes(QString::fromUtf8("caf\u00e9 \u2014 ok"), {}, {},
                                                        session.summary, MeetingExportFormat::html, now);
    QVERIFY(html.has_value());
    QCOMPARE(*html, folder + "/meeting-2026-12-17T05:42:07Z.doc");
    QVERIFY(readFile(*html).contains("caf\xC3\xA9 \xE2\x80\x94 ok"));       // UTF-8
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary files left
}

void RecordsTest::exportFailureIsReported()
{
    TestEnvironment environment;
    environment.apply();
    writeFile(environment.documentsDir() + "/Quillet", "a file where the folder belongs");
    const auto result = MeetingNotesExporter::exportNotes("t", {}, {}, std::nullopt, MeetingExportFormat::html,
                                                          QDateTime::currentDateTimeUtc());
    QVERIFY(!result);
    QCOMPARE(result.error().description(), "Could not create the folder " + environment.documentsDir() + "/Quillet");
}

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

void RecordsTest::liveNotesListAndRemoval()
{
    LiveMeetingNotes notes;
    QSignalSpy content(&notes, &LiveMeetingNotes::hasContentChanged);
    QCOMPARE(notes.markdownBullets(), QString());
    QVERIFY(!notes.hasContent());
    notes.ingest("  ");
    QVERIFY(!notes.hasContent());
    notes.ingest(" Remote: hello ");
    QVERIFY(notes.hasContent()); // transcript lines count as content without notes
    QCOMPARE(notes.fullTranscript(), "Remote: hello");
    notes.reset();
    QVERIFY(!notes.hasContent());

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
