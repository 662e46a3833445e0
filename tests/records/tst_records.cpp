/*
 * Checks how meetings are turned into documents and how live notes are gathered, by comparing
 * results with exact expected text, file names, permissions and counts. Export tests feed one
 * shared session of awkward text through the HTML and Markdown builders, then write real files
 * into temporary folders. Live-notes tests run on a virtual clock: they start a session, ingest
 * lines, advance time, and look at what a scripted service was asked and what the notes kept. The
 * expected dates and times depend on the default locale being set before the tests run.
 */
#include "app/ChatMessage.h"
#include "app/ChatMessageRecords.h"
#include "records/ContextNoteText.h"
#include "records/HistoryMeetingExporter.h"
#include "records/LiveMeetingNotes.h"
#include "records/MeetingNote.h"
#include "records/MeetingNotesExporter.h"
#include "records/MeetingTimeLabels.h"
#include "support/VirtualClock.h"

#include <QSignalSpy>

#include <QCoroTask>

// Registers the enum as a QVariant type, because noteFormat passes it through a test-data column.
// The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(MeetingNote::Kind)

#include "NoHardLinks.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using Summary = SummaryResult;

using namespace Qt::StringLiterals;

namespace {

const QDateTime exportedAt(QDate(2026, 12, 17), QTime(14, 30)); // local time
// Uses the same day as exportedAt, so notes and records need only an hour and a minute.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 17), QTime(hour, minute));
}
// Reads the default locale at the time of the call. It matches the exports only after initTestCase
// has set that locale, so use it inside tests and not to initialise a constant here.
QString shortTime(int hour, int minute)
{
    return QLocale().toString(QTime(hour, minute), QLocale::ShortFormat);
}
// Numeric date and short time, as the exports write their dates (the test's locale is US English).
const QString exportedText = QStringLiteral("12/17/2026, 2:30\u202FPM");

// Sets only the id, role and text. Provider and saved context note keep their defaults, and the
// Session constructor fills them in where a case needs them.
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
    // The line feed must survive inside the HTML pre block and the Markdown code fence, while the
    // tag is escaped in HTML and left alone in Markdown.
    QString transcript = QStringLiteral("Line one\nLine </textarea> two");
    QList<ChatMessage> chat;
    // Derived from chat at the end of the constructor. A later change to chat does not show here.
    QList<MeetingNotesExporter::ConversationEntry> messages;
    // One note of each kind. The trailing space and the tab after the colon must be trimmed from
    // the bodies, the capitals must still count as a decision, and "Risk:" is no known prefix, so
    // that note keeps its whole text.
    QList<MeetingNote> notes{{.text = QStringLiteral("Action: send the offer letter "), .at = at(9, 5)},
                             {.text = QStringLiteral("DECISION:\tHire Sam"), .at = at(9, 7)},
                             {.text = QStringLiteral("Risk: budget <unclear> & \"tight\""), .at = at(9, 10)}};
    // keyDecisions stays empty, so neither document may print a heading for it.
    std::optional<Summary> summary = Summary{.summary = QStringLiteral("Team agreed on <b>hiring</b>."),
                                             .actionItems = {QStringLiteral("Send offer")},
                                             .topics = {QStringLiteral("Hiring")},
                                             .model = QStringLiteral("model-x")};
    Session()
    {
        chat << message(ChatMessage::Role::user, QStringLiteral("How do I <script>alert(1)</script>?\nSecond line"));
        // The note element must be split off the answer. The text already holds "&amp;", which
        // HTML has to escape once more to "&amp;amp;" and Markdown has to leave as it is.
        ChatMessage answer = message(ChatMessage::Role::assistant,
                                     QStringLiteral("<context_note>From your resume</context_note>\nUse O'Brien's "
                                                    "\"approach\" &amp; test."));
        // Only this answer names a provider: HTML labels it "Assistant (Claude)" and the next one
        // plain "Assistant". The Markdown headings say "Assistant" for both.
        answer.provider = SettingValues::AIProvider::claude;
        chat << answer;
        ChatMessage noted = message(ChatMessage::Role::assistant, QStringLiteral("Plain"));
        // A saved note that is empty still counts as a note, so both documents print the "Context
        // note: " label with nothing behind it.
        noted.savedContextNote = QString();
        chat << noted;
        // The same element in a user's message is ordinary text. It must not be split off as a
        // note.
        chat << message(ChatMessage::Role::user, QStringLiteral("<context_note>mine</context_note> hi"));
        // Has to come last, since it converts the messages that chat holds at this moment.
        messages = ChatMessageRecords::conversation(chat);
    }
};

// The notes service as a test scripts it: every request is kept; each answer comes after `delayMs` of
// virtual time (a cancelled request ends at once with an error), from `answers` in turn, else one note
// per request.
struct ScriptedNotesService {
    // Held by reference, so the clock must outlive the service.
    VirtualClock &clock;
    // Filled as soon as a request arrives, before any delay. The count therefore includes requests
    // that are still waiting or were cancelled later.
    QList<LiveMeetingNotes::Request> requests;
    // Taken from the front when a request is answered. A cancelled request uses none up, so the
    // next one gets that answer.
    QList<std::expected<QStringList, QString>> answers;
    qint64 delayMs = 0;
    bool ignoresCancel = false; // answers after the delay even when the request was called off
    int cancelled = 0;

    // The returned function keeps a pointer to this object, so the service must stay where it is
    // for as long as the function can be called.
    LiveMeetingNotes::Requester requester()
    {
        return [this](LiveMeetingNotes::Request request,
                      CancelToken token) -> QCoro::Task<std::expected<QStringList, QString>> {
            requests.append(request);
            // A coroutine lambda's captures live in the lambda object and not in the coroutine
            // frame. Copying the pointer into a local before the first suspension keeps it valid
            // even if the lambda is gone when the task resumes.
            ScriptedNotesService *service = this;
            // With ignoresCancel the sleep gets a fresh token in place of the caller's, so calling
            // the request off does not end the wait.
            const CancelToken wait = service->ignoresCancel ? CancelToken() : token;
            // With no delay this condition stops at its first half and the answer comes without
            // suspending. A sleep that returns false is taken as a cancellation.
            if (service->delayMs > 0 && !co_await service->clock.sleep(service->delayMs, wait)) {
                ++service->cancelled;
                co_return std::unexpected(QStringLiteral("Operation canceled"));
            }
            if (!service->answers.isEmpty()) co_return service->answers.takeFirst();
            // The number is the count of requests recorded when the answer is given, so the first
            // request answered without overlap yields "note 1".
            co_return QStringList{QStringLiteral("note %1").arg(service->requests.size())};
        };
    }
};

// Live notes on a virtual clock, enabled, with a scripted service.
struct LiveNotesFixture {
    // The order of these members matters: service and notes both take the clock by reference and
    // are built after it. Members are destroyed in reverse, so notes goes before the service and
    // clock its callbacks use.
    VirtualClock clock;
    ScriptedNotesService service{clock};
    LiveMeetingNotes notes{clock};
    bool enabled = true;

    LiveNotesFixture()
    {
        // Reads the flag at each call, so a test may change it after the fixture is built.
        notes.isEnabled = [this] { return enabled; };
        // This text has to come back as the context of each request; liveNotesTickRules checks it.
        notes.contextProvider = [] { return std::optional<QString>(QStringLiteral("Interview")); };
        notes.setRequester(service.requester());
    }
    // A line of `characters` characters counts one more for its line feed.
    void ingestChars(qint64 characters, QChar fill = u'a') { notes.ingest(QString(characters - 1, fill)); }
    // Virtual time in small steps, letting resumed tasks run between them as the event loop would.
    void advance(qint64 ms)
    {
        // The last step is shortened so that the total is exact: 9999 ms is 99 steps of 100 and
        // one of 99. The test that expects nothing just before the first tick depends on that.
        for (qint64 step = 0; step < ms; step += 100) {
            clock.advance(std::min<qint64>(100, ms - step));
            QCoreApplication::processEvents();
        }
    }
};

// Mode 0600 on Unix. Qt reports the owner's rights and the current user's rights as separate
// flags, so a file owned by the user running the test shows both pairs.
constexpr QFileDevice::Permissions userOnlyFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the test of the same name. A new test needs its slot listed here to be
// run.
class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void contextNoteSplit_data();
    void contextNoteSplit();
    void chatMessageNote();
    // Qt Test calls this slot before the first test, wherever it is declared.
    void initTestCase();
    void noteFormat_data();
    void noteFormat();
    void documentDates_data();
    void documentDates();
    void htmlEscapesEveryText();
    void htmlSections_data();
    void htmlSections();
    void markdownDocument();
    void exportWritesIntoDocuments();
    void exportFailureIsReported();
    void liveNotesListAndRemoval();
    void liveNotesTickRules_data();
    void liveNotesTickRules();
    void liveNotesBounds();
    void liveNotesAnswersAndRetries();
    void liveNotesResetDropsLateAnswers();
    void liveNotesEndSession_data();
    void liveNotesEndSession();
    void liveNotesEndSessionRequeuesCancelledBatch();
    void notesDocumentsMatchGoldenFiles_data();
    void notesDocumentsMatchGoldenFiles();
    void recordFileName_data();
    void recordFileName();
    void recordMarkdown();
    void recordExportNeverOverwrites_data();
    void recordExportNeverOverwrites();
};

void RecordsTest::initTestCase()
{
    // shortTime and the builders' expected dates rely on this default. Without it the comparisons
    // would follow the language settings of the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void RecordsTest::documentDates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // U+202F is a narrow no-break space, which this locale puts before PM. An ordinary space would
    // not compare equal.
    QTest::newRow("US English") << "en_US"
                                << "12/25/2026, 10:03\u202FPM";
    QTest::newRow("British English") << "en_GB"
                                     << "25/12/2026, 22:03";
    QTest::newRow("German") << "de_DE"
                            << "25.12.2026, 22:03";
    QTest::newRow("Japanese") << "ja_JP"
                              << "2026/12/25 22:03";
    // The C locale's own formats name the month and give seconds: the date stays numeric here too.
    QTest::newRow("C") << "C"
                       << "12/25/2026, 22:03";
}

// The exports date themselves with the locale's numeric date and short time.
void RecordsTest::documentDates()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // Day 25 cannot be mistaken for a month, so a swapped order shows up, and the 11 seconds must
    // be missing from each expected text.
    const QDateTime date(QDate(2026, 12, 25), QTime(22, 3, 11));
    QCOMPARE(MeetingTimeLabels::numericDateTime(date, QLocale(locale)), expected);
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
    // The prefix is matched without regard to case, and tabs as well as spaces are trimmed from
    // both ends of the body.
    QTest::newRow("action in capitals, tabs trimmed") << "ACTION:\t send deck \t" << Kind::actionItem << "send deck"
                                                      << "- [ ] **Action:** ";
    // Only the first colon ends the prefix. The second belongs to the body.
    QTest::newRow("decision keeps later colons") << "decision: ship v2: Friday" << Kind::decision << "ship v2: Friday"
                                                 << "- **Decision:** ";
    // Trimming affects the ends only: the space after "b" goes and the line feed inside stays.
    QTest::newRow("decision body keeps line feeds") << "Decision: a\nb " << Kind::decision << "a\nb"
                                                    << "- **Decision:** ";
    // A word outside the known prefixes is left in the body, so nothing the note says is lost.
    QTest::newRow("other word and colon") << "Risk: budget" << Kind::note << "Risk: budget"
                                          << "- ";
    QTest::newRow("action without colon") << "Action items pending" << Kind::note << "Action items pending"
                                          << "- ";
    // The prefix must stand at the very first character. Otherwise the note is a plain one and its
    // body is the text untouched, leading space included.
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
    // Kind decides the prefix, then come the body and the time in italics, as in "- [ ]
    // **Action:** call Dana _(9:05 AM)_" apart from the kind of space before AM.
    QCOMPARE(note.markdownLine(), prefix + body + " _(" + shortTime(9, 5) + ")_");
}

void RecordsTest::htmlEscapesEveryText()
{
    const Session session;
    const QString html = MeetingNotesExporter::buildHTML(session.transcript, session.messages, session.notes,
                                                         session.summary, exportedAt);
    // None of these strings occurs in the page's own markup, so finding one means that some text
    // went in unescaped. The string itself is the failure message.
    for (const char *raw : {"<script>", "</textarea>", "<unclear>", "<b>", "\"tight\"", "<context_note>"})
        QVERIFY2(!html.contains(QLatin1String(raw)), raw);
    // Compares the whole list at once, which also fixes the order of the notes and that the
    // summary heading follows directly.
    QVERIFY(html.contains("<li><strong>&#9744; Action:</strong> send the offer letter <span class=\"time\">" +
                          shortTime(9, 5) +
                          "</span></li>\n"
                          "<li><strong>Decision:</strong> Hire Sam <span class=\"time\">" +
                          shortTime(9, 7) +
                          "</span></li>\n"
                          "<li>Risk: budget &lt;unclear&gt; &amp; &quot;tight&quot; <span class=\"time\">" +
                          shortTime(9, 10) + "</span></li>\n</ul>\n<h2>AI Summary</h2>"));
    // Topics come before action items, and the empty list of key decisions leaves no heading
    // between them.
    QVERIFY(
        html.contains("<p>Team agreed on &lt;b&gt;hiring&lt;/b&gt;.</p>\n<h3>Topics</h3><ul>\n<li>Hiring</li>\n</ul>\n"
                      "<h3>Action items</h3><ul>\n<li>Send offer</li>\n</ul>\n"
                      "<p><em>Generated by Quillet Cloud (model-x)</em></p>\n"));
    QVERIFY(html.contains("<pre class=\"transcript\">Line one\nLine &lt;/textarea&gt; two</pre>\n"));
    // The conversation closes the page. Line feeds inside a message become <br/>, the message
    // blocks follow each other without a separator, and the context note gets its own paragraph
    // ahead of the answer.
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
    // Each row's expected body starts with the title and date; the sections a row adds follow
    // without a line feed in between.
    const QString exported = "<h1>Quillet Meeting Notes</h1>\n<p><strong>Exported:</strong> " + exportedText + "</p>";
    // With nothing to show, the page still has its title and date but no empty section headings.
    QTest::newRow("nothing to export") << QString() << std::optional<Summary>() << exported;
    // Lists that are empty leave out their headings too, while the line naming the model remains.
    QTest::newRow("summary without lists")
        << QString() << std::optional<Summary>(Summary{.summary = "S & T", .model = "m"})
        << exported + "<h2>AI Summary</h2>\n<p>S &amp; T</p>\n<p><em>Generated by Quillet Cloud (m)</em></p>\n";
    QTest::newRow("key decisions only")
        << QString() << std::optional<Summary>(Summary{.summary = "S", .keyDecisions = {"Ship"}, .model = "m"})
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
    // Splits the page at its first heading. The part before it is the same for each row and is
    // checked by a few landmarks; the rest is compared in full.
    const QString head = html.left(html.indexOf("<h1>"));
    QVERIFY(head.startsWith("<!DOCTYPE html>\n<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
                            "      xmlns:w=\"urn:schemas-microsoft-com:office:word\">\n<head>\n"));
    QVERIFY(head.contains("font-size: 10pt;\n    background: #f5f5f5;"));
    QVERIFY(head.endsWith("</style>\n</head>\n<body>\n"));
    // The line count catches lines added to or removed from the style sheet that the landmark
    // checks would miss.
    QCOMPARE(head.count('\n'), 23);
    QCOMPARE(html.mid(head.size()), body + "\n</body>\n</html>");
}

void RecordsTest::markdownDocument()
{
    const Session session;
    const QString markdown = MeetingNotesExporter::buildMarkdown(session.transcript, session.messages, session.notes,
                                                                 session.summary, exportedAt);
    // Markdown takes the texts as they are, with no escaping. Unlike the HTML page it has no line
    // naming the model and no provider in the headings, and the summary's action items get check
    // boxes.
    const QString expected =
        "# Quillet Meeting Notes\n\n**Exported:** " + exportedText +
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
    // Empty input gives the title and date alone, ended by a single line feed.
    QCOMPARE(MeetingNotesExporter::buildMarkdown({}, {}, {}, std::nullopt, exportedAt),
             "# Quillet Meeting Notes\n\n**Exported:** " + exportedText + "\n");
}

void RecordsTest::exportWritesIntoDocuments()
{
    TestEnvironment environment;
    // Has to come before the first export, which finds the documents folder through the
    // environment set up here.
    environment.apply();
    const Session session;
    // The time is in UTC, which is why the expected file names end in "Z".
    const QDateTime now(QDate(2026, 12, 17), QTime(5, 42, 7), Qt::UTC);
    const QString folder = environment.documentsDir() + "/Quillet";
    // Makes sure that the folder found later was created by the export itself.
    QVERIFY(!QFileInfo::exists(folder));

    const auto markdown = MeetingNotesExporter::exportNotes(session.transcript, session.messages, session.notes,
                                                            std::nullopt, MeetingExportFormat::markdown, now);
    // error() may be read only when there is no value, so the message falls back to an empty text
    // on success.
    QVERIFY2(markdown.has_value(), qPrintable(markdown ? QString() : markdown.error().description()));
    QCOMPARE(*markdown, folder + "/meeting-2026-12-17T05:42:07Z.md");
    // The file must hold exactly what the builder returns for the same arguments, encoded as
    // UTF-8.
    QCOMPARE(
        QString::fromUtf8(readFile(*markdown)),
        MeetingNotesExporter::buildMarkdown(session.transcript, session.messages, session.notes, std::nullopt, now));

    // Exports in the same second get their own files; the earlier ones stay as they were.
    const auto again =
        MeetingNotesExporter::exportNotes("other", {}, {}, std::nullopt, MeetingExportFormat::markdown, now);
    QVERIFY(again.has_value());
    // A taken name gets a number before the extension, starting at 1.
    QCOMPARE(*again, folder + "/meeting-2026-12-17T05:42:07Z (1).md");
    const auto third =
        MeetingNotesExporter::exportNotes("third", {}, {}, std::nullopt, MeetingExportFormat::markdown, now);
    QVERIFY(third.has_value());
    QCOMPARE(*third, folder + "/meeting-2026-12-17T05:42:07Z (2).md");
    QVERIFY(readFile(*markdown).contains("Second line"));
    QVERIFY(readFile(*again).contains("other"));
    QCOMPARE(QFileInfo(*third).permissions(), userOnlyFile);

    const auto html = MeetingNotesExporter::exportNotes(QString::fromUtf8("caf\u00e9 \u2014 ok"), {}, {},
                                                        session.summary, MeetingExportFormat::html, now);
    QVERIFY(html.has_value());
    // The HTML export uses the extension .doc. It gets no number although the second is the same,
    // since only the .md names are taken.
    QCOMPARE(*html, folder + "/meeting-2026-12-17T05:42:07Z.doc");
    QVERIFY(readFile(*html).contains("caf\xC3\xA9 \xE2\x80\x94 ok"));       // UTF-8
    // Three Markdown files and one .doc. Hidden files are listed as well, so a leftover dot file
    // would raise the count.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4); // no temporary files left
}

void RecordsTest::exportFailureIsReported()
{
    TestEnvironment environment;
    environment.apply();
    // A plain file already has the folder's name, so creating the folder fails even for a user
    // with full rights.
    writeFile(environment.documentsDir() + "/Quillet", "a file where the folder belongs");
    const auto result = MeetingNotesExporter::exportNotes("t", {}, {}, std::nullopt, MeetingExportFormat::html,
                                                          QDateTime::currentDateTimeUtc());
    QVERIFY(!result);
    // The message names the full path, so the user can see which folder is in the way.
    QCOMPARE(result.error().description(), "Could not create the folder " + environment.documentsDir() + "/Quillet");
}

void RecordsTest::contextNoteSplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("note");
    QTest::addColumn<QString>("response");
    using Note = std::optional<QString>;
    // Without an element the whole text is the response, trimmed at both ends.
    QTest::newRow("no element") << "  Plain answer.\n" << Note() << "Plain answer.";
    QTest::newRow("note and answer") << "<context_note> From your resume </context_note>\n\nI led the team."
                                     << Note("From your resume") << "I led the team.";
    // An answer can arrive in pieces. While the text so far could still become the opening tag,
    // the response stays empty, so half a tag is never shown.
    QTest::newRow("opening tag arriving") << "<context_n" << Note() << "";
    QTest::newRow("whole opening tag only") << " <context_note>" << Note() << "";
    // Until the closing tag is there, the text counts neither as a note nor as the response.
    QTest::newRow("closing tag missing") << "<context_note>note so far" << Note() << "";
    // A note of nothing but spaces is reported as no note, yet its element is still removed from
    // the response.
    QTest::newRow("empty note") << "<context_note>  </context_note> Answer" << Note() << "Answer";
    // The element counts only at the start of the text, apart from white space before it. Further
    // on it is part of the answer.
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
    // The saved note changes only contextNote(). The response is still split from the text, and an
    // element without its end leaves it empty.
    answer.text = "<context_note>Still arriv";
    QCOMPARE(answer.responseText(), QString());
}

void RecordsTest::liveNotesListAndRemoval()
{
    LiveMeetingNotes notes;
    // Counts changes between empty and not empty; the last line of the test relies on this.
    QSignalSpy content(&notes, &LiveMeetingNotes::hasContentChanged);
    QCOMPARE(notes.markdownBullets(), QString());
    QVERIFY(!notes.hasContent());
    // A blank line is dropped and leaves the object without content.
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
    // An id already in the list is accepted again as another note, which makes three entries.
    notes.appendNotes({MeetingNote{.id = first.id, .text = "Kickoff again", .at = at}});
    QCOMPARE(notes.count(), 3);
    QCOMPARE(notes.markdownBullets().count(u'\n'), 2); // no line feed after the last line
    QVERIFY(notes.markdownBullets().startsWith("- Kickoff _("));
    QCOMPARE(notes.data(notes.index(1), LiveMeetingNotes::BodyRole).toString(), "follow up");
    QCOMPARE(notes.data(notes.index(1), LiveMeetingNotes::KindRole).toInt(), int(LiveMeetingNotes::Kind::ActionItem));

    // Two of the three notes carry this id, so a single call leaves one.
    notes.removeNote(first); // every note with that id
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.notes().at(0), second);
    // Text that is no valid id removes nothing.
    notes.removeNote(QStringLiteral("not-an-id"));
    QCOMPARE(notes.count(), 1);
    notes.removeNote(second);
    QVERIFY(!notes.hasContent());
    // The four changes are the first line, the reset, the first appended notes and the last
    // removal. Edits in between that leave content in place send no signal.
    QCOMPARE(content.size(), 4);
}

void RecordsTest::liveNotesTickRules_data()
{
    QTest::addColumn<qint64>("pendingChars");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<int>("requests");
    // Ticks come every 10 s. 1800 waiting characters are sent at the next tick, 250 to 1799 at the
    // first tick after 75 s, and fewer than 250 are not sent by a tick.
    QTest::newRow("1800 at the first tick") << qint64(1800) << true << qint64(10'000) << 1;
    // One millisecond short of the first tick: being over the limit does not send anything by
    // itself.
    QTest::newRow("1800 not before the first tick") << qint64(1800) << true << qint64(9'999) << 0;
    QTest::newRow("1799 after 70 s") << qint64(1799) << true << qint64(70'000) << 0;
    // The 75 s run out between two ticks, so the request goes out at 80 s.
    QTest::newRow("1799 at the tick after 75 s") << qint64(1799) << true << qint64(80'000) << 1;
    QTest::newRow("250 at the tick after 75 s") << qint64(250) << true << qint64(80'000) << 1;
    // Sixty ticks pass without a request, so waiting longer does not lower the minimum.
    QTest::newRow("249 never by the tick") << qint64(249) << true << qint64(600'000) << 0;
    QTest::newRow("nothing while disabled") << qint64(5000) << false << qint64(600'000) << 0;
}

void RecordsTest::liveNotesTickRules()
{
    QFETCH(qint64, pendingChars);
    QFETCH(bool, enabled);
    QFETCH(qint64, elapsedMs);
    QFETCH(int, requests);
    LiveNotesFixture f;
    f.enabled = enabled;
    // Must come before the line is ingested, because only lines taken in during a session are
    // queued for sending.
    f.notes.beginSession();
    f.ingestChars(pendingChars);
    QCOMPARE(f.notes.pendingChars(), pendingChars);
    f.advance(elapsedMs);
    QCOMPARE(f.service.requests.size(), requests);
    // Returns early, since the checks below read the first request and there is none.
    if (requests == 0) {
        QCOMPARE(f.notes.pendingChars(), pendingChars); // still queued, within the bound
        return;
    }
    // One request takes the whole queue.
    QCOMPARE(f.notes.pendingChars(), 0);
    QCOMPARE(f.service.requests.first().context, QStringLiteral("Interview"));
    QCOMPARE(f.notes.count(), 1);
}

void RecordsTest::liveNotesBounds()
{
    LiveNotesFixture f;
    f.notes.ingest(" \n\t ");
    QCOMPARE(f.notes.lines().size(), 0);
    // 18 characters and a line feed. These 19 return in the total of stored characters below.
    f.notes.ingest("before the session");
    QCOMPARE(f.notes.pendingChars(), 0); // stored for the export, never sent
    QCOMPARE(f.notes.fullTranscript(), "before the session");

    f.notes.beginSession();
    f.ingestChars(6000);
    // 6000 and 6000 make 12 000, so the line of a's leaves the queue and 6000 remain.
    f.ingestChars(6000, u'b'); // over 11 000: the oldest pending line goes
    QCOMPARE(f.notes.pending().size(), 1);
    QCOMPARE(f.notes.pendingChars(), 6000);
    f.ingestChars(15'000, u'c'); // the newest line always stays, however long
    QCOMPARE(f.notes.pending().size(), 1);
    QCOMPARE(f.notes.pendingChars(), 15'000);
    // The four are the line before the session and the a, b and c lines. Leaving the queue does
    // not remove a line from the stored transcript.
    QCOMPARE(f.notes.lines().size(), 4); // stored lines keep everything below their own bound

    // "e\u0301" is one character: counts are of characters, not code units.
    f.notes.ingest(QString::fromUtf8("e\u0301"));
    // One character and its line feed make 2. Together with the 15 000 before it the queue was
    // over its bound, so the long line, no longer the newest, was dropped.
    QCOMPARE(f.notes.pendingChars(), 2);
    QCOMPARE(f.notes.lineChars(), 19 + 6000 + 6000 + 15'000 + 2);

    // 30 lines of 20 000 are 600 000 characters, more than may be stored. The 20 newest, 400 000
    // in all, stay.
    for (int i = 0; i < 30; ++i)
        f.ingestChars(20'000, u'd');
    QVERIFY(f.notes.lineChars() <= LiveMeetingNotes::maxStoredTranscriptChars);
    QCOMPARE(f.notes.lines().size(), 20);
    // Lines are dropped from the oldest on, so the first one left is already a line of d's and it
    // is whole.
    QCOMPARE(f.notes.lines().first().text, QString(19'999, u'd'));
}

void RecordsTest::liveNotesAnswersAndRetries()
{
    LiveNotesFixture f;
    // In turn: three notes, a failure, and a success without notes.
    f.service.answers = {QStringList{"Action: Send the deck", "decision: ship Friday", "Budget is tight"},
                         std::unexpected(QStringLiteral("HTTP 502")), QStringList{}};
    f.notes.beginSession();
    f.ingestChars(1000);
    // The clock has not moved since the line was ingested, so this is the time stored with it.
    const QDateTime firstLineAt = f.clock.now();
    f.advance(5000);
    f.ingestChars(800, u'b');
    f.advance(5000); // the tick at 10 s: 1800 characters
    QCOMPARE(f.service.requests.size(), 1);
    // The lines are joined by line feeds with none at the end: 999 and 799 letters, although each
    // line counted one more in the queue.
    QCOMPARE(f.service.requests.at(0).transcript, QString(999, u'a') + u'\n' + QString(799, u'b'));
    QCOMPARE(f.notes.count(), 3);
    QList<MeetingNote::Kind> kinds;
    for (const MeetingNote &note : f.notes.notes()) {
        kinds << note.kind();
        QCOMPARE(note.at, firstLineAt); // the time of the batch's first line
    }
    QCOMPARE(kinds, (QList{MeetingNote::Kind::actionItem, MeetingNote::Kind::decision, MeetingNote::Kind::note}));

    // A failure: nothing changes but the status, and the batch is queued again in front of newer lines.
    f.ingestChars(1800, u'x');
    f.advance(10'000);
    QCOMPARE(f.service.requests.size(), 2);
    QCOMPARE(f.notes.lastError(), QString::fromUtf8("Notes paused \u2014 retrying"));
    QCOMPARE(f.notes.count(), 3);
    // The 1800 characters put back and these 10 make 1810, enough for the next tick at 30 s
    // without the 75 s wait.
    f.ingestChars(10, u'y');
    f.advance(10'000);
    QCOMPARE(f.service.requests.size(), 3);
    QCOMPARE(f.service.requests.at(2).transcript, QString(1799, u'x') + u'\n' + QString(9, u'y'));
    // The notes made so far go along with each later request.
    QCOMPARE(f.service.requests.at(2).previousNotes,
             (QStringList{"Action: Send the deck", "decision: ship Friday", "Budget is tight"}));
    QCOMPARE(f.notes.lastError(), QString()); // an empty answer is a success
    QCOMPARE(f.notes.count(), 3);

    f.notes.markExported();
    f.notes.beginSession(); // after an export the next session starts from nothing
    QCOMPARE(f.notes.count(), 0);
    QVERIFY(!f.notes.hasContent());
}

void RecordsTest::liveNotesResetDropsLateAnswers()
{
    LiveNotesFixture f;
    // The request leaves at the 10 s tick, so its answer is due at 15 s.
    f.service.delayMs = 5000;
    // Makes the answer arrive although the request was called off, so the notes themselves have to
    // throw it away.
    f.service.ignoresCancel = true;
    f.notes.beginSession();
    f.ingestChars(2000);
    f.advance(10'000);
    QVERIFY(f.notes.isGenerating());
    // Clears the generating state at once, while the old request is still waiting in the service.
    f.notes.reset();
    QVERIFY(!f.notes.isGenerating());
    f.notes.beginSession();
    // 300 characters are too few for an immediate request and too new for the 75 s rule. The
    // request count must therefore stay at 1.
    f.ingestChars(300, u'n');
    f.advance(6000); // the old answer arrives at 15 s
    QCOMPARE(f.service.requests.size(), 1);
    // The late answer must not add its note to the new session.
    QCOMPARE(f.notes.count(), 0);
    QCOMPARE(f.notes.pendingChars(), 300); // the old batch is not queued again
    QVERIFY(!f.notes.isGenerating());
}

void RecordsTest::liveNotesEndSession_data()
{
    QTest::addColumn<qint64>("pendingChars");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("sent");
    // Ending a session sends what is left from 40 characters on, well below the 250 a tick asks
    // for. When notes are disabled nothing is sent, however much is waiting.
    QTest::newRow("249 characters") << qint64(249) << true << true;
    QTest::newRow("40 characters") << qint64(40) << true << true;
    QTest::newRow("39 characters") << qint64(39) << true << false;
    QTest::newRow("disabled") << qint64(2000) << false << false;
}

void RecordsTest::liveNotesEndSession()
{
    QFETCH(qint64, pendingChars);
    QFETCH(bool, enabled);
    QFETCH(bool, sent);
    LiveNotesFixture f;
    f.enabled = enabled;
    f.notes.beginSession();
    f.ingestChars(pendingChars);
    bool ended = false;
    // The lambda object is gone after this statement, so the coroutine takes the fixture and flag
    // as parameters; captures would dangle after a suspension.
    [](LiveNotesFixture &f, bool &ended) -> QCoro::Task<> {
        co_await f.notes.endSession();
        ended = true;
    }(f, ended);
    // The service has no delay here, so endSession() finishes within the call above and no virtual
    // time has to pass.
    QVERIFY(ended);
    QVERIFY(!f.notes.isSessionActive());
    QCOMPARE(f.service.requests.size(), sent ? 1 : 0);
    f.advance(60'000); // the tick has stopped
    QCOMPARE(f.service.requests.size(), sent ? 1 : 0);
}

void RecordsTest::liveNotesEndSessionRequeuesCancelledBatch()
{
    LiveNotesFixture f;
    // Sent at 10 s and due at 13 s, so the request is still open when the session ends.
    f.service.delayMs = 3000;
    f.notes.beginSession();
    f.ingestChars(2000);
    f.advance(10'000); // the tick's request is on its way
    QCOMPARE(f.service.requests.size(), 1);
    // Comes in while the first batch is away, so it waits alone in the queue until that batch is
    // put back.
    f.ingestChars(100, u'z');
    bool ended = false;
    [](LiveNotesFixture &f, bool &ended) -> QCoro::Task<> {
        co_await f.notes.endSession(); // stops the tick, and with it the tick's request
        ended = true;
    }(f, ended);
    // Runs the event loop in real time without moving the virtual clock, so the request ends by
    // its cancellation and not because its 3 s are over.
    QTRY_COMPARE(f.service.cancelled, 1);
    // The last request needs 3 s of virtual time. The limit of 20 steps keeps a session that never
    // ends from hanging the test.
    for (int i = 0; i < 20 && !ended; ++i)
        f.advance(1000);
    QVERIFY(ended);
    // The cancelled batch was not lost: the last request carries it before the newer line.
    QCOMPARE(f.service.requests.size(), 2);
    QCOMPARE(f.service.requests.at(1).transcript, QString(1999, u'a') + u'\n' + QString(99, u'z'));
    // Only the last request was answered, with its one default note.
    QCOMPARE(f.notes.count(), 1);
    QCOMPARE(f.notes.lastError(), QString()); // a stop is no failure to report
}

void RecordsTest::notesDocumentsMatchGoldenFiles_data()
{
    QTest::addColumn<QString>("golden");
    QTest::newRow("html") << "meeting-notes.html";
    QTest::newRow("markdown") << "meeting-notes.md";
}

void RecordsTest::notesDocumentsMatchGoldenFiles()
{
    QFETCH(QString, golden);
    const Session session;
    // The ending of the golden file's name chooses the builder.
    const QString document = golden.endsWith(".html")
                                 ? MeetingNotesExporter::buildHTML(session.transcript, session.messages, session.notes,
                                                                   session.summary, exportedAt)
                                 : MeetingNotesExporter::buildMarkdown(session.transcript, session.messages,
                                                                       session.notes, session.summary, exportedAt);
    // The folder comes from a macro that the build has to define.
    const QByteArray expected = readFile(QStringLiteral(QUILLET_RECORDS_FIXTURES "/") + golden);
    // Compares the bytes as UTF-8, so differences in line feeds count as well.
    if (document.toUtf8() != expected) {
        writeFile(QDir::current().filePath(golden + ".actual"), document.toUtf8()); // to compare by hand
        QFAIL(qPrintable("differs from the golden file; see " + QDir::current().filePath(golden + ".actual")));
    }
}

void RecordsTest::recordFileName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("modeID");
    QTest::addColumn<QString>("timeZoneID");
    QTest::addColumn<QString>("fileName");
    // One byte below the limit of 180 that the last two rows test.
    const QString a179(179, u'a');
    QTest::newRow("slash and colon") << "Q3 review / budget:final"
                                     << "interview"
                                     << "UTC"
                                     << "Q3 review - budget-final.md";
    // Nothing usable is left of the title, so the name is plain "Meeting", without the mode or day
    // that an empty title gets.
    QTest::newRow("separators only") << "/:\\//"
                                     << "interview"
                                     << "UTC"
                                     << "Meeting.md";
    QTest::newRow("dots and spaces at the ends") << " .Plan v2. "
                                                 << "interview"
                                                 << "UTC"
                                                 << "Plan v2.md";
    // The control character and the zero-width space next to each other become one dash, so a run
    // gives no more than one.
    QTest::newRow("control characters") << QString::fromUtf8("a\tb\u0007\u200Bc\nd") << "interview"
                                        << "UTC"
                                        << "a-b-c-d.md";
    // 20:00 UTC on 1 March is already 9:00 on 2 March in Auckland, 13 hours ahead.
    QTest::newRow("no title: mode and day in the meeting's zone") << ""
                                                                  << "coding"
                                                                  << "Pacific/Auckland"
                                                                  << "Coding 2026-03-02.md";
    QTest::newRow("blank title, same moment in UTC") << "  "
                                                     << "coding"
                                                     << "UTC"
                                                     << "Coding 2026-03-01.md";
    QTest::newRow("team meeting") << ""
                                  << "team_meet"
                                  << "UTC"
                                  << "Meeting 2026-03-01.md";
    // An unknown mode is named "Meeting", and an unknown zone falls back to local time. The
    // expected day is worked out the same way, since it depends on the machine's zone.
    QTest::newRow("unknown mode, unknown zone")
        << ""
        << "custom-7"
        << "Nowhere/Nothing"
        << "Meeting " + QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC).toLocalTime().toString("yyyy-MM-dd") +
               ".md";
    // 178 letters and the two bytes of the accented letter make exactly 180. The extension is not
    // counted.
    QTest::newRow("180 bytes kept") << QString(178, u'a') + QString::fromUtf8("\u00e9") << "interview"
                                    << "UTC" << QString(178, u'a') + QString::fromUtf8("\u00e9") + ".md";
    // 179 and 2 would be 181, so the accented letter is left out whole. The z behind it goes too,
    // although it would fit, because the name is cut at that point.
    QTest::newRow("a character over 180 bytes goes whole") << a179 + QString::fromUtf8("\u00e9z") << "interview"
                                                           << "UTC" << a179 + ".md";
}

void RecordsTest::recordFileName()
{
    QFETCH(QString, title);
    QFETCH(QString, modeID);
    QFETCH(QString, timeZoneID);
    QFETCH(QString, fileName);
    InterviewSetup setup;
    setup.modeID = modeID;
    setup.meetingTitle = title;
    setup.timeZoneID = timeZoneID;
    InterviewRecord record("owner", setup, QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
    // The record was made in 2025, but the names without a title show 2026: the day comes from
    // when the segment began.
    record.beginSegment(QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC));
    QCOMPARE(HistoryMeetingExporter::fileName(record), fileName);
}

void RecordsTest::recordMarkdown()
{
    InterviewSetup setup;
    setup.meetingTitle = "Design review";
    InterviewRecord record("owner", setup, at(9, 0));
    // A record without segments still has its title, date, notice and both headings.
    QCOMPARE(record.markdown(), u"# Design review\n\n12/17/2026, 9:00\u202FAM"_s
                                "\n\nSystem audio only. Your spoken answers were not recorded.\n\n"
                                "## Full transcript\n\n## Chat\n\n");

    record.beginSegment(at(9, 1));
    // The five seconds show that line times are written with seconds, unlike the dates in the
    // headings. segmentIndex puts the line under the first segment.
    record.transcript.append(
        InterviewRecord::TranscriptLine{.text = "Remote: hello", .at = at(9, 2).addSecs(5), .segmentIndex = 0});
    record.transcript.append(InterviewRecord::TranscriptLine{.text = "Remote: bye", .at = at(9, 3), .segmentIndex = 0});
    record.closeSegment(at(9, 4));
    // This segment gets no lines, so its heading is followed by blank lines only.
    record.beginSegment(at(10, 0));
    record.messages.append(InterviewRecord::Message{.role = "You", .text = "Why?"});
    record.messages.append(
        InterviewRecord::Message{.role = "Assistant", .text = "Because.", .contextNote = "From notes"});
    // The date under the title stays 9:00, when the record was made, not 9:01, when its first
    // segment began. The last message has no line feed after it.
    QCOMPARE(record.markdown(),
             u"# Design review\n\n12/17/2026, 9:00\u202FAM"_s
             "\n\nSystem audio only. Your spoken answers were not recorded.\n\n## Full transcript\n\n"
             "### Segment: 12/17/2026, 9:01\u202FAM"
             "\n\n[9:02:05 AM] Remote: hello\n[9:03:00 AM] Remote: bye\n\n"
             "### Segment: 12/17/2026, 10:00\u202FAM"
             "\n\n\n\n"
             "## Chat\n\n**You**\n\nWhy?\n\n**Assistant**\n\nContext note: From notes\n\nBecause.");
}

void RecordsTest::recordExportNeverOverwrites_data()
{
    QTest::addColumn<bool>("hardLinks");
    QTest::newRow("ordinary folder") << true;
    QTest::newRow("folder without hard links (FAT, exFAT)") << false;
}

void RecordsTest::recordExportNeverOverwrites()
{
    QFETCH(bool, hardLinks);
    // When filled, it lasts until the end of the test, so every export below runs under it.
    std::optional<NoHardLinks> noHardLinks;
    if (!hardLinks) noHardLinks.emplace();
    QTemporaryDir home;
    const QString downloads = home.filePath("Downloads");
    QVERIFY(QDir().mkpath(downloads));
    // Taken before the first export, for comparison at the end.
    const QFileDevice::Permissions folderMode = QFileInfo(downloads).permissions();
    InterviewSetup setup;
    setup.meetingTitle = "Weekly sync";
    InterviewRecord record("owner", setup, at(9, 0));
    record.messages.append(InterviewRecord::Message{.role = "You", .text = "first"});

    QStringList written;
    for (int i = 0; i < 3; ++i) {
        const auto path = HistoryMeetingExporter::exportRecord(record, downloads);
        QVERIFY2(path.has_value(), qPrintable(path ? QString() : path.error().description()));
        written << QFileInfo(*path).fileName();
        QCOMPARE(QFileInfo(*path).permissions(), userOnlyFile);
        // Changes the record after each export. The first file must still say "first", so writing
        // over it would be noticed.
        record.messages.first().text = "changed after export " + QString::number(i);
    }
    QCOMPARE(written, (QStringList{"Weekly sync.md", "Weekly sync (1).md", "Weekly sync (2).md"}));
    QVERIFY(readFile(downloads + "/Weekly sync.md").contains("first")); // earlier files stay as they were
    QCOMPARE(QFileInfo(downloads).permissions(), folderMode);           // the user's own folder keeps its mode
    // Three exports and nothing else; hidden leftovers would be counted too.
    QCOMPARE(QDir(downloads).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // Three nested folders that do not exist yet, all to be made by the export.
    const QString created = home.filePath("made/by/us");
    QVERIFY(HistoryMeetingExporter::exportRecord(record, created).has_value());
    // Mode 0700, checked on the outermost new folder: missing parents are kept to the user as
    // well, not just the last folder.
    QCOMPARE(QFileInfo(home.filePath("made")).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                                 QFileDevice::WriteUser | QFileDevice::ExeUser);

    writeFile(home.filePath("blocked"), "a file where the folder belongs");
    // The path is taken by a plain file, so the export must return an error that names it.
    const auto refused = HistoryMeetingExporter::exportRecord(record, home.filePath("blocked"));
    QVERIFY(!refused);
    QCOMPARE(refused.error().description(), "Could not create the folder " + home.filePath("blocked"));
}

// Runs the tests with a core application and no display. That application also supplies the event
// loop that advance() and QTRY_COMPARE need.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
