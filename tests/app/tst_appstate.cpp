#include "AccountFixture.h"
#include "AppStateServices.h"
#include "FullDisk.h"
#include "HostileSpeechServer.h"
#include "MeetingStart.h"
#include "RefusedFolders.h"
#include "RefusedOpens.h"
#include "WavFileCapture.h"

#include "account/UsageSessionReporter.h"
#include "app/AnswerWatchdog.h"
#include "app/AppMenuCommands.h"
#include "app/AppState.h"
#include "app/CaptureSolveServices.h"
#include "app/ChatMessageListModel.h"
#include "app/ListeningStatusRules.h"
#include "app/StreamingTextBuffer.h"
#include "assist/CloudAssistClient.h"
#include "assist/LiveSearchService.h"
#include "assist/ServerCapabilities.h"
#include "devcloud/AssistRoutes.h"
#include "devcloud/STTRoutes.h"
#include "interview/InterviewCoordinator.h"
#include "knowledge/KnowledgeStore.h"
#include "overlay/AppShortcutAction.h"
#include "overlay/OverlayUIHelpers.h"
#include "records/InterviewFileStore.h"
#include "records/InterviewRepository.h"
#include "rendering/CodeHighlightCache.h"
#include "rendering/MessageRenderCache.h"
#include "rendering/MessageRenderModel.h"
#include "rendering/ProseLineCache.h"
#include "settings/ModeStore.h"
#include "settings/SettingsStore.h"
#include "support/VirtualClock.h"
#include "transcription/CloudSTTSession.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <thread>

namespace {

// The central state over a signed-in account and the stand-in answer service.
struct AnswerFixture : AccountFixture {
    // Declared before state because members are built in declaration order and state is
    // constructed from these services. On destruction the order turns round, so the state goes
    // while its services still exist.
    AppStateServices appServices{*this};
    AppState state{appServices.services};

    // Takes the same way as typing: the text is put into the input, then submitted. What becomes
    // of the input is therefore up to the submit: it is emptied when the question goes out and
    // kept when the question is refused.
    void ask(const QString &question)
    {
        state.chat().setInput(question);
        state.chat().submitTypedQuestion();
    }
};

// The central state listening to a capture that plays prepared audio into the stand-in's stream.
struct ListeningFixture : AccountFixture {
    // Holds an empty buffer by default, which is enough for tests that need a running capture but
    // no speech.
    std::shared_ptr<WavFileCapture> capture = std::make_shared<WavFileCapture>(PCMBuffer{});
    // The factory reads the member at the moment it is called instead of holding a copy of the
    // pointer, so a capture swapped in by play() is the one the next start receives.
    AppStateServices appServices{*this, [this] { return capture; }};
    AppState state{appServices.services};
    // Looked up among the cloud's child objects and null when there is none. signInReady() turns
    // that null into a failure, so a test that checks its result may dereference the pointer.
    devcloud::STTStreamState *stt = cloud.findChild<devcloud::STTStreamState *>();

    // Signs in first, since a failed sign-in ends the setup, then switches on consent, system
    // audio and live transcription. A test of a missing consent takes it back after this call, not
    // before, because it would be set again here.
    bool signInReady()
    {
        if (!signIn()) return false;
        settings->setRecordingConsentAcknowledged(true);
        settings->setCaptureSystemAudio(true);
        settings->setLiveTranscriptionEnabled(true);
        return stt != nullptr;
    }

    // Makes a new capture object, so it belongs before the start of listening: a capture already
    // handed out would keep its old audio, and feedAll() would then feed an object that nobody
    // listens to.
    void play(const PCMBuffer &audio) { capture = std::make_shared<WavFileCapture>(audio); }

    void ask(const QString &question)
    {
        state.chat().setInput(question);
        state.chat().submitTypedQuestion();
    }

    // Each round feeds a step of 100, moves the virtual clock by the same 100 ms and runs the
    // event loop. Keeping the three together lets queued signals and sockets carry one piece
    // before the next arrives, and lets timers see the audio at its natural pace rather than all
    // in one instant.
    void feedAll()
    {
        while (!capture->atEnd()) {
            capture->feed(100);
            clock.advance(100);
            QCoreApplication::processEvents();
        }
    }
};

// A listening fixture whose meetings are kept in an encrypted store in a folder of its own.
struct StoredMeetingFixture : ListeningFixture {
    QTemporaryDir folder;
    // A subfolder of the temporary folder and not that folder itself, so a test can rename the
    // store away and put a plain file in its place. It is derived from folder, which has to be
    // declared first.
    const QString storeFolder = folder.filePath(QStringLiteral("Interviews"));
    // The coordinator's repository and the file store that stored() opens must use the same 32
    // bytes, or one could not read what the other wrote.
    const QByteArray key = QByteArray(32, 'k');
    InterviewCoordinator &interviews = appServices.interviews;

    // Hands over a way to open the store, not an open store: each call builds a new repository
    // from the folder and key kept here. The lambda holds this, so the fixture has to stay where
    // it was built.
    StoredMeetingFixture()
    {
        interviews.setStoreOpener([this] { return std::make_unique<InterviewRepository>(storeFolder, key); });
    }
    // Signed in, in a live meeting whose one question has been answered.
    bool meetingWithAnAnswer(const QString &question)
    {
        // Each step runs after the one before it succeeded, and the first failure is returned, so
        // a caller's QVERIFY stops before it looks at a meeting that does not exist.
        if (!signInReady()) return false;
        if (!startMeetingThroughSetup(interviews, *this)) return false;
        ask(question);
        // The count of two alone would be met too early: the answer's entry is already in the chat
        // while its text streams in. Loading must be over as well.
        return advanceUntil([&] { return state.chat().messageCount() == 2 && !state.chat().isLoading(); });
    }
    // Opens a store of its own on the same folder and key, so the result is what has reached the
    // disk and not the coordinator's live record. Failures come back in the expected, which lets a
    // waiting loop call this before the first checkpoint exists.
    std::expected<InterviewRecord, InterviewStorageError> stored(const QUuid &id, const QString &owner)
    {
        return InterviewFileStore(storeFolder, key).load(id, owner);
    }
};

QList<devcloud::RecordedRequest> recordedOf(const AccountFixture &f, const char *method, const QString &path)
{
    return f.cloud.requests(method, path);
}

// Cuts each text to its first 24 characters, so expected lists hold cut text too: "Error: " takes
// 7 and leaves 17, which makes "Error: Answer interrupted" appear as "Error: Answer interrupte".
// An entry whose role is not user is written as the assistant's.
QStringList roles(const AppState &state)
{
    QStringList list;
    for (const ChatMessage &message : state.chat().messages())
        list << (message.role == ChatMessage::Role::user ? "you: " : "assistant: ") + message.text.left(24);
    return list;
}

} // namespace

#include <QTest>

// Qt Test runs these private slots in the order declared; a slot named like a test with _data
// added fills that test's table beforehand. There is no init() or cleanup(), so what carries over
// from test to test is process-wide: the shared rendering caches, latencyLines and the installed
// message handler.
class AppStateTest : public QObject {
    Q_OBJECT
private slots:
    void watchdogWindows_data();
    void watchdogWindows();
    void staleLoading();
    void deltasFlushTogether();
    void deltasForAMissingEntryStayPending();
    void chatRowChangesNameTheirRoles();

    void typedQuestionStreamsAnAnswer();
    void signedOutQuestionIsRefused();
    void failedAnswerShowsAnErrorEntry();
    void answerPastTheSizeLimitKeepsWhatWasShown();
    void brokenOffAnswerKeepsWhatWasShown_data();
    void brokenOffAnswerKeepsWhatWasShown();
    void stalledAnswerTimesOut();
    void answerLabels();
    void answerCarriesTheMeetingTranscript_data();
    void answerCarriesTheMeetingTranscript();
    void cancelledQuestionSendsNothing_data();
    void cancelledQuestionSendsNothing();

    void listeningStatusRules_data();
    void listeningStatusRules();
    void listeningStatusLine_data();
    void listeningStatusLine();
    void listeningDetectsAndAnswersAQuestion();
    void streamGiveUpTakesMeetingAudioOff();
    void unansweredSpeechUpgradeIsReportedAndRecovers();
    void audioServerOutageKeepsListening();
    void listeningStartRefusals_data();
    void listeningStartRefusals();
    void meetingsAreKeptInTheStore();
    void decliningConsentPausesTheMeeting();
    void newMeetingStartsWithAFreshStatusLine();
    void refreshKeepsAListeningMeetingsLine_data();
    void refreshKeepsAListeningMeetingsLine();
    void signOutRightAfterAnAnswerKeepsIt();
    void refusedSessionSaysSignedOut_data();
    void refusedSessionSaysSignedOut();
    void endedMeetingGivesItsChatBackToItsRecord();
    void sessionEndedByTheCloudKeepsTheMeetingForRecovery();
    void detectedQuestionLifetime();
    void displayedQuestionWithoutListening();
    void meetingAudioGracePeriod();
    void reviseNeedsAQuestionAndAnswer();
    void olderAnswerIsRevisedInPlace_data();
    void olderAnswerIsRevisedInPlace();
    void cutOffAnswerRetriedLeavesNoError();
    void clearChatWaitsForTheInterviewToEnd();
    void clearedChatTakesItsRenderingsAlong();
    void signOutSwitchesProtectedSettingsOff();
    void commandMenuFollowsTheMeeting();
    void stoppingListeningCancelsTheAnswer();
    void captureSolve_data();
    void captureSolve();
    void failedEndLineStaysWhateverWritesTheStatus_data();
    void failedEndLineStaysWhateverWritesTheStatus();
    void captureDismissedWhileReading();
    void screenContextSwitch_data();
    void screenContextSwitch();
    void usageMarksFollowTheFlows();
    void usageSessionEndsCleanlyAtQuit();
    void usageStartWhileListeningMarksListening();
    void savedAnswerKeepsItsContextNote();
    void notesExportWritesADocument();
    void liveNotesHooksAndFinishing();
    void endedSessionExportsNotes_data();
    void endedSessionExportsNotes();
};

// Pins three limits from both sides: 90 s of waiting before the first text, 30 s of silence after
// it, and 150 s in total. The firstDelta column chooses which idle limit applies.
void AppStateTest::watchdogWindows_data()
{
    QTest::addColumn<qint64>("idleMs");
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<bool>("firstDelta");
    QTest::addColumn<bool>("cancel");
    // With no text yet, 89'900 ms still goes on and 90'000 cancels, so the limit itself counts as
    // reached.
    QTest::newRow("waiting 89.9 s") << qint64(89'900) << qint64(89'900) << false << false;
    QTest::newRow("waiting 90 s") << qint64(90'000) << qint64(90'000) << false << true;
    // The total is held at 60 s, far below its own limit, so the idle time alone decides: 29'000
    // ms goes on and 30'000 cancels. Before the first text the same 30 s of silence would have
    // been allowed.
    QTest::newRow("stalled 29 s after text") << qint64(29'000) << qint64(60'000) << true << false;
    QTest::newRow("stalled 30 s after text") << qint64(30'000) << qint64(60'000) << true << true;
    // One second of silence is harmless here, so the total decides: a stream that is still
    // delivering text is cut at 150'000 ms.
    QTest::newRow("streaming at 150 s") << qint64(1'000) << qint64(150'000) << true << true;
    QTest::newRow("streaming at 149 s") << qint64(1'000) << qint64(149'000) << true << false;
}

void AppStateTest::watchdogWindows()
{
    QFETCH(qint64, idleMs);
    QFETCH(qint64, totalMs);
    QFETCH(bool, firstDelta);
    QFETCH(bool, cancel);
    QCOMPARE(AnswerWatchdog::shouldCancel(idleMs, totalMs, firstDelta), cancel);
}

// In contrast to the cancel windows, where the limit itself cancels, exactly 180'000 ms is not yet
// stale; 181'000 is.
void AppStateTest::staleLoading()
{
    QVERIFY(!AnswerWatchdog::isStale(180'000));
    QVERIFY(AnswerWatchdog::isStale(181'000));
}

// The ten deltas arrive at 0, 5 and so on up to 45 ms, and the loop leaves the clock at 50.
// Another 49 ms makes 99 and nothing has been delivered; one more makes 100 and brings a single
// update with all ten digits in order. The delay thus counts from the first delta, and later ones
// do not push it back.
void AppStateTest::deltasFlushTogether()
{
    VirtualClock clock;
    const QUuid id = QUuid::createUuid();
    QStringList updates;
    StreamingTextBuffer buffer(clock, [&](const QUuid &target, const QString &text) {
        if (target != id) return false;
        updates << text;
        return true;
    });
    for (int i = 0; i < 10; ++i) {
        buffer.append(QString::number(i), id);
        clock.advance(5);
    }
    QVERIFY(updates.isEmpty());
    clock.advance(49);
    QVERIFY(updates.isEmpty());
    clock.advance(1); // 100 ms after the first delta
    QCOMPARE(updates, QStringList{"0123456789"});
    // Text cleared before its flush is dropped, and the flush it had started delivers nothing: a
    // whole second later there is still the one update from before.
    buffer.append("x", id);
    buffer.clear();
    clock.advance(1000);
    QCOMPARE(updates.size(), 1);
}

// A streamed answer's flush changes its text alone, and its row says so: the views read the longer text
// from the row's source, which stays the same object, instead of taking every role again.
void AppStateTest::chatRowChangesNameTheirRoles()
{
    using Model = ChatMessageListModel;
    ChatMessageListModel model;
    QList<ChatMessage> messages{{QUuid::createUuid(), ChatMessage::Role::user, QStringLiteral("Why?")},
                                {QUuid::createUuid(), ChatMessage::Role::assistant, QStringLiteral("Because")}};
    model.sync(messages);
    // Fetches the source object from the row anew on every call, so comparing the result with the
    // first pointer shows whether the model kept the object or made another.
    const auto source = [&model] {
        return qobject_cast<MessageTextSource *>(model.index(1).data(Model::ResponseSourceRole).value<QObject *>());
    };
    MessageTextSource *answer = source();
    QVERIFY(answer);
    QCOMPARE(answer->text(), QStringLiteral("Because"));
    // Attached after the first sync, so that filling the model is not among the counted changes.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // takeLast() removes the signal it reads, so each call accounts for one change and the
    // isEmpty() at the end shows that no sync sent more than the one read for it. Argument 2 of
    // dataChanged is the list of roles; it is sorted here, so the expected lists must stand in
    // ascending order of the enum.
    const auto rolesChanged = [&] {
        const QList<QVariant> last = changed.takeLast();
        QList<int> roles = last.at(2).value<QList<int>>();
        std::sort(roles.begin(), roles.end());
        return roles;
    };

    messages[1].text += QStringLiteral(" it grew.");
    model.sync(messages);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(rolesChanged(), (QList<int>{Model::TextRole, Model::ResponseTextRole}));
    QCOMPARE(source(), answer);
    QCOMPARE(answer->text(), QStringLiteral("Because it grew."));

    // Two fields change before one sync. They arrive in one signal that names both and leaves the
    // text roles out, so views need not take the text again for a new label.
    messages[1].modelLabel = QStringLiteral("Cloud · devcloud");
    messages[1].incomplete = true;
    model.sync(messages);
    QCOMPARE(rolesChanged(), (QList<int>{Model::ModelLabelRole, Model::IncompleteRole}));

    // The note put in front changes the raw text but not the part shown as the answer, which is
    // still "Because it grew.". So TextRole and ContextNoteRole are named, ResponseTextRole is
    // not, and the source keeps its text.
    messages[1].text = QStringLiteral("<context_note>the screen</context_note>Because it grew.");
    model.sync(messages);
    QCOMPARE(rolesChanged(), (QList<int>{Model::TextRole, Model::ContextNoteRole}));
    QCOMPARE(answer->text(), QStringLiteral("Because it grew."));
    QVERIFY(changed.isEmpty());
}

void AppStateTest::deltasForAMissingEntryStayPending()
{
    VirtualClock clock;
    const QUuid known = QUuid::createUuid();
    QString entry;
    // The return value tells the buffer whether the text found its entry. On false it keeps the
    // text instead of dropping it.
    StreamingTextBuffer buffer(clock, [&](const QUuid &target, const QString &text) {
        if (target != known) return false;
        entry += text;
        return true;
    });
    // The first delta is for an id the sink refuses, so after the flush "lost? " is still pending.
    // When "no." follows for a known id, the next flush hands over both as "lost? no.": pending
    // text is one run, delivered to the target named last.
    buffer.append("lost? ", QUuid::createUuid());
    clock.advance(StreamingTextBuffer::flushDelayMs);
    QCOMPARE(buffer.pending(), "lost? ");
    buffer.append("no.", known);
    clock.advance(StreamingTextBuffer::flushDelayMs);
    QCOMPARE(entry, "lost? no.");
    QVERIFY(buffer.pending().isEmpty());
}

void AppStateTest::typedQuestionStreamsAnAnswer()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    // Drops whatever the sign-in sent, so that the single request counted below must come from the
    // question.
    f.cloud.clearRequests();
    // The blanks around the question are cut off before it is used. The entry in the chat and the
    // message in the request body are both compared with the trimmed text.
    f.ask("  What is React?  ");
    QVERIFY(f.state.chat().input().isEmpty());
    QVERIFY(f.state.chat().isLoading());
    // Deltas reach the chat entry in 100 ms flushes of the (virtual) clock.
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }, StreamingTextBuffer::flushDelayMs));
    QCOMPARE(f.state.chat().messageCount(), 2);
    QCOMPARE(f.state.chat().messages().first().text, "What is React?");
    // A reference into the chat's own list, so it is read to the end before the second question
    // changes that list.
    const ChatMessage &answer = f.state.chat().messages().last();
    QVERIFY(answer.text.contains("React"));
    QVERIFY(answer.modelLabel->startsWith("Cloud · "));
    QCOMPARE(f.state.status(), "Ready — Quillet Cloud");
    // The finished answer is held once: the entry and the chat's row share one text.
    const auto *source = qobject_cast<MessageTextSource *>(
        f.state.chat().messageList()->index(1, 0).data(ChatMessageListModel::ResponseSourceRole).value<QObject *>());
    QVERIFY(source);
    // Compares addresses, not characters. QString shares its data between copies until one is
    // changed, so equal pointers show that the long answer text exists once in memory.
    QCOMPARE(source->text().constData(), answer.text.constData());
    const auto sent = recordedOf(f, "POST", "/v1/assist");
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = sent.first().json().toObject();
    QCOMPARE(body.value("message").toString(), "What is React?");
    // The request carries the chat's session id, which ties later questions of the same chat
    // together; clearing the chat gives a new one, as clearChatWaitsForTheInterviewToEnd() checks.
    QCOMPARE(body.value("client_session_id").toString(), f.state.chat().assistClientSessionID());

    // Asking the same question again replaces its answer instead of adding a second exchange.
    f.ask("What is React?");
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }, StreamingTextBuffer::flushDelayMs));
    QCOMPARE(f.state.chat().messageCount(), 2);
}

// The fixture starts signed out, so leaving out signIn() is the whole setup. The refusal happens
// within the call, which is why nothing is waited for before the checks.
void AppStateTest::signedOutQuestionIsRefused()
{
    AnswerFixture f;
    f.ask("Hello?");
    QCOMPARE(f.state.status(), "Sign in to Quillet Cloud (Settings → Account → Sign in with browser).");
    QCOMPARE(f.state.chat().messageCount(), 0);
    QCOMPARE(f.state.chat().input(), "Hello?"); // kept for after signing in
}

void AppStateTest::failedAnswerShowsAnErrorEntry()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    for (int i = 0; i < 3; ++i) // the client repeats a 502 once; script enough
        f.cloud.script(
            {.method = "POST", .path = "/v1/assist", .status = 500, .body = R"({"detail":"Model overloaded"})"});
    f.ask("Why?");
    // Waits in real time with the virtual clock standing still: the failure has to come through
    // from the network alone, without help from a timer such as the watchdog's.
    QTRY_VERIFY(!f.state.chat().isLoading());
    // A server failure is told in the fixed sentence; only a model provider's own text is passed on.
    const QString sentence = "Something went wrong while getting your answer. Please try again.";
    // The service's own words, "Model overloaded", must appear nowhere. The entry holds the fixed
    // sentence behind "Error: ", and the status line holds the same sentence without that prefix.
    QCOMPARE(f.state.chat().messageCount(), 2);
    QCOMPARE(f.state.chat().messages().last().text, "Error: " + sentence);
    QCOMPARE(f.state.status(), sentence);

    // Regenerated and failing again, the error is said once, in the same place.
    for (int i = 0; i < 3; ++i)
        f.cloud.script(
            {.method = "POST", .path = "/v1/assist", .status = 500, .body = R"({"detail":"Model overloaded"})"});
    f.cloud.clearRequests();
    // The error entry itself is named as the answer to regenerate; the chat finds the question
    // that belongs to it.
    f.state.chat().reviseAnswer(f.state.chat().messages().last().id.toString(), "regenerate");
    // The records were cleared just above, so a request seen here must be the regeneration's and
    // not one of the first three attempts.
    QVERIFY(f.advanceUntil([&] { return !f.cloud.requests("POST", "/v1/assist").isEmpty(); }));
    QTRY_VERIFY(!f.state.chat().isLoading());
    // Two entries, not three: the new error has taken the place of the old one instead of being
    // added below it.
    QCOMPARE(roles(f.state), (QStringList{"you: Why?", "assistant: " + ("Error: " + sentence).left(24)}));
}

// An answer that grows past the size limit stops there: what was shown stays, and the error follows it.
void AppStateTest::answerPastTheSizeLimitKeepsWhatWasShown()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    // Twelve pieces of 100'000 characters make 1'200'000 in all. The checks below ask for an error
    // and for more than 900'000 characters shown, which places the cut between the two without
    // fixing the exact limit here.
    const QString piece(100'000, u'x');
    QList<devcloud::ScriptedEvent> events;
    for (int i = 0; i < 12; ++i)
        events.append({QJsonDocument(QJsonObject{{"delta", piece}}).toJson(QJsonDocument::Compact)});
    events.append({"[DONE]"});
    f.cloud.script({.method = "POST", .path = "/v1/assist", .events = events});
    f.ask("Tell me everything.");
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }));
    const QString cutOff = CloudAssistError::tooLong().text;
    // Question, partial answer and error make three entries. An answer that fails before any text
    // leaves two, because there is no shown text to keep apart from the error.
    QCOMPARE(f.state.chat().messageCount(), 3);
    const QString shown = f.state.chat().messages().at(1).text;
    QVERIFY(shown.startsWith(piece) && shown.size() > 900'000);
    QCOMPARE(f.state.chat().messages().last().text, "Error: " + cutOff);
    QCOMPARE(f.state.status(), cutOff);
}

namespace {

// An answer service on 127.0.0.1 that streams the start of an answer, then cuts the connection when told:
// closed in order (FIN) or reset (RST). Every other request is answered 404.
struct CuttingAnswerServer {
    QTcpServer server;
    // Turns null by itself if the socket is deleted. cut() checks it for that case and for the one
    // where no answer was begun.
    QPointer<QTcpSocket> answering;

    CuttingAnswerServer()
    {
        // One signal may stand for several waiting connections, so they are taken until
        // nextPendingConnection() returns null. The sockets are children of the server and are
        // deleted with it.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
        // Names no port, so the system picks a free one. baseUrl() reads it back, which gives a
        // usable address because listening has already begun in the constructor.
        server.listen(QHostAddress::LocalHost);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    // A request may arrive in pieces, so the data is merely peeked at until the blank line that
    // ends the headers is there, and is consumed then. Later pieces on the answering socket are
    // the body, which is of no interest and must not start a second answer.
    void serve(QTcpSocket *socket)
    {
        if (socket == answering) return; // the rest of the request body
        const QByteArray head = socket->peek(socket->bytesAvailable());
        if (!head.contains("\r\n\r\n")) return;
        socket->readAll();
        if (head.startsWith("POST /v1/assist ")) {
            answering = socket;
            // Neither a length nor chunked coding is announced, so in HTTP terms the body ends
            // where the connection does. A close in order therefore looks like a regular end, and
            // the absent "[DONE]" event is what is left to show that the answer was cut off.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n"
                          "data: {\"delta\":\"The first half\"}\n\n");
            return;
        }
        // The two bytes announced are the "{}" at the end. disconnectFromHost() writes out
        // buffered data before it closes, so the reply is not lost.
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        socket->disconnectFromHost();
    }

    // A linger time of zero makes closing the descriptor send RST instead of FIN. The option has
    // to be set before abort(), which closes the socket at once; the other branch lets the
    // connection end in order.
    void cut(bool reset)
    {
        if (!answering) return;
        if (reset) {
            const linger abortive{1, 0};
            ::setsockopt(int(answering->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            answering->abort();
        } else {
            answering->disconnectFromHost();
        }
    }
};

} // namespace

void AppStateTest::brokenOffAnswerKeepsWhatWasShown_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed in order") << false;
    QTest::newRow("reset") << true;
}

// The stream breaks off in the middle of an answer: what was shown stays, marked incomplete, the app says
// so in its own words and offers to retry the question.
void AppStateTest::brokenOffAnswerKeepsWhatWasShown()
{
    QFETCH(bool, reset);
    AnswerFixture f;
    QVERIFY(f.signIn());
    CuttingAnswerServer service;
    f.settings->setCloudBaseURL(service.baseUrl());
    f.ask("Why?");
    // The cut must come after the first text is on show. Cutting earlier would test a stream that
    // failed before it gave anything to keep.
    QVERIFY(f.advanceUntil([&] {
        const auto &messages = f.state.chat().messages();
        return messages.size() == 2 && messages.last().text == "The first half";
    }));
    service.cut(reset);
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }));
    const QString interrupted =
        QStringLiteral("Answer interrupted. Partial text is preserved; use Retry answer to try again.");
    QCOMPARE(roles(f.state),
             (QStringList{"you: Why?", "assistant: The first half", "assistant: Error: Answer interrupte"}));
    // The partial text and the error are separate entries, and the mark belongs to entry 1, the
    // cut-off answer.
    QVERIFY(f.state.chat().messages().at(1).incomplete);
    QCOMPARE(f.state.chat().messages().last().text, "Error: " + interrupted);
    QCOMPARE(f.state.status(), interrupted);
    QCOMPARE(f.state.chat().interruptedQuestionText(), QStringLiteral("Why?"));
}

void AppStateTest::stalledAnswerTimesOut()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    f.cloud.script({.method = "POST", .path = "/v1/assist", .delayMs = 60'000});
    f.ask("Anyone there?");
    QVERIFY(f.state.chat().isLoading());
    // Taken from the virtual clock, so the comparison below measures simulated time. Steps of one
    // poll interval give the watchdog a turn at each of its polls, and the total may not exceed
    // the limit for an answer that has shown no text.
    const qint64 askedAt = f.clock.elapsedMs();
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }, AnswerWatchdog::pollIntervalMs));
    QVERIFY(f.clock.elapsedMs() - askedAt <= AnswerWatchdog::idleBeforeFirstDeltaMs);
    QCOMPARE(f.state.status(), "Answer timed out — please ask again.");
    QCOMPARE(roles(f.state), QStringList{"you: Anyone there?"}); // the empty placeholder is gone
}

// An empty result gives empty labels, with no separator left standing. The timing parts then
// follow a fixed order: cached, retried, the two validation flags as "srv-retry" and "fallback",
// and the region behind "fly-". The other label joins the tier and a shortened style, so "t2" and
// "definition" give "t2/def".
void AppStateTest::answerLabels()
{
    AssistResult result;
    QCOMPARE(ChatSession::cloudTimingLabel(result), QString());
    QCOMPARE(ChatSession::promptLayerLabel(result), QString());
    result.cached = true;
    result.retried = true;
    result.validationFlags = QMap<QString, bool>{{"coding_retry", true}, {"coding_fallback", true}};
    result.flyRegion = QStringLiteral("fra");
    QCOMPARE(ChatSession::cloudTimingLabel(result),
             QString::fromUtf8(" · cached · retried · srv-retry · fallback · fly-fra"));
    result.promptTier = QStringLiteral("t2");
    result.promptStyle = QStringLiteral("definition");
    QCOMPARE(ChatSession::promptLayerLabel(result), QString::fromUtf8(" · t2/def"));
}

void AppStateTest::answerCarriesTheMeetingTranscript_data()
{
    QTest::addColumn<bool>("inMeeting");
    QTest::addColumn<bool>("evidence"); // the service advertises structured evidence
    QTest::newRow("meeting, evidence") << true << true;
    QTest::newRow("meeting, transcript tail") << true << false;
    // A transcript exists in this row, but meeting mode is off, so none of it may leave with the
    // question.
    QTest::newRow("live record but not in a meeting") << false << true;
}

void AppStateTest::answerCarriesTheMeetingTranscript()
{
    QFETCH(bool, inMeeting);
    QFETCH(bool, evidence);
    AnswerFixture f;
    // Done before the sign-in, so the shorter list is in place whenever the client asks for it.
    // With "revision" alone advertised, the transcript has to travel as a text tail.
    if (!evidence) f.cloud.findChild<devcloud::AssistState *>()->capabilities = {QStringLiteral("revision")};
    QVERIFY(f.signIn());
    // A live meeting whose record holds more than the tail's budget of 6000 code points.
    f.settings->setRecordingConsentAcknowledged(true);
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.transitioning(); }));
    // The start may have turned listening on. It is turned off where that is so, which leaves
    // ingest() below as the source of the transcript.
    if (f.state.listening().meetingMode()) {
        f.state.listening().toggleListenMode();
        QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.transitioning(); }));
    }
    QVERIFY(f.appServices.interviews.isActive());
    // The first answer of a run learns what the service takes; the transcript's form follows it from then on.
    f.ask("Hello?");
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }));
    QStringList lines;
    // Each line has 18 characters up to and including the dash and its blank, then 90 accented
    // letters: 108 in all. Eighty of them with 79 line breaks make 8'719, well over the 6'000
    // allowed. The accented letter takes two bytes in UTF-8, so a budget wrongly counted in bytes
    // would fit far fewer lines and fail the lower bound below.
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("Remote: line %1 — ").arg(i, 2, 10, QLatin1Char('0')) + QString(90, u'\u00e9');
    for (const QString &line : lines)
        f.appServices.interviews.ingest(line);
    // Sets the switch directly and starts no audio, which is how the last row gets a live record
    // while the app is not in a meeting.
    f.state.listening().setMeetingMode(inMeeting);
    f.cloud.clearRequests();

    f.ask("What should I say?");
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }));
    const auto sent = recordedOf(f, "POST", "/v1/assist");
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = sent.first().json().toObject();
    const QJsonObject sentEvidence = body.value("evidence").toObject();
    // Looks in three places where a transcript could travel: the tail field, the evidence and the
    // free context text.
    if (!inMeeting) {
        QVERIFY(!body.contains("transcript_tail"));
        QVERIFY(!sentEvidence.contains("transcript"));
        QVERIFY(!body.value("context").toString().contains("Remote:"));
    } else if (evidence) {
        QVERIFY(!body.contains("transcript_tail"));
        // As evidence the transcript goes out whole, all 80 lines, and is not held to the 6'000 of
        // the tail.
        QCOMPARE(sentEvidence.value("transcript").toString(), lines.join('\n'));
    } else {
        QVERIFY(!body.contains("evidence"));
        const QString tail = body.value("transcript_tail").toString();
        QVERIFY(tail.startsWith("(Earlier transcript lines omitted)\n"));
        QVERIFY(tail.endsWith(lines.last()));
        QVERIFY(!tail.contains(lines.first()));
        QVERIFY(tail.toUcs4().size() <= 6000);
        // The lower bound is 6'000 − 108 − 1 = 5'891. A tail of that length or less would have had
        // room for one more line with its line break, so it would not have taken as many as it
        // could. toUcs4() makes the count one of code points.
        QVERIFY(tail.toUcs4().size() > 6000 - lines.last().size() - 1); // as many whole lines as fit
    }
}

namespace {

// Holds every request of one route unanswered until the test lets them through.
struct HeldRoute {
    // A writer stays usable after its route handler has returned; keeping it here is what holds
    // the request open.
    QList<devcloud::ResponseWriter> waiting;
    std::function<void(devcloud::ResponseWriter)> answer;

    HeldRoute(devcloud::DevCloudServer &cloud, const QByteArray &method, const QString &path,
              std::function<void(devcloud::ResponseWriter)> answerWith)
        : answer(std::move(answerWith))
    {
        // The handler writes into this object through this, so the object must stay in place for
        // as long as requests for the route can come in.
        cloud.route(method, path,
                    [this](const devcloud::RecordedRequest &, devcloud::ResponseWriter writer) { waiting << writer; });
    }
    // The list is emptied before the answers go out, so a request that arrives meanwhile waits for
    // the next call instead of changing the list being walked. With nothing waiting the call does
    // nothing and can be repeated freely.
    void release()
    {
        for (const devcloud::ResponseWriter &writer : std::exchange(waiting, {}))
            answer(writer);
    }
};

} // namespace

void AppStateTest::cancelledQuestionSendsNothing_data()
{
    QTest::addColumn<QString>("stage"); // what the first question waits for when it is stopped
    QTest::newRow("stopped during the live search") << "search";
    QTest::newRow("stopped during the capability check") << "capabilities";
}

void AppStateTest::cancelledQuestionSendsNothing()
{
    QFETCH(QString, stage);
    AnswerFixture f;
    const QString base = f.cloud.baseUrl();
    f.settings->setWebSearchBaseURL(base + "/search/tavily");
    f.settings->setInstantAnswerBaseURL(base + "/search/duckduckgo");
    f.settings->setCodeSearchBaseURL(base + "/search/github");
    const QStringList advertised = f.cloud.findChild<devcloud::AssistState *>()->capabilities;
    HeldRoute capabilities(f.cloud, "GET", "/v1/assist/capabilities", [advertised](devcloud::ResponseWriter writer) {
        writer.sendJson(200, QJsonObject{{"capabilities", QJsonArray::fromStringList(advertised)}});
    });
    HeldRoute search(f.cloud, "GET", "/search/duckduckgo/", [](devcloud::ResponseWriter writer) {
        writer.sendJson(200, QJsonObject{{"AbstractText", "Stale result"}});
    });
    QVERIFY(f.signIn());
    f.appServices.modes.setActive(QStringLiteral("coding")); // searches the web and GitHub
    QVERIFY(f.appServices.modes.activeMode().webSearchEnabled);
    f.cloud.clearRequests();

    // The first question waits on the held request, and is cancelled there.
    f.ask(stage == "search" ? "What is the latest React version?" : "What is a closure?");
    QVERIFY(f.state.chat().isLoading());
    // The wording chose the stage: asking for the latest version sets off a live search, while the
    // question about closures is expected to stop at the capability check.
    if (stage == "search") {
        // A step of 0 runs the event loop without moving the virtual clock, so no time limit can
        // end the wait before the test has cancelled the question.
        QVERIFY(f.advanceUntil([&] { return !search.waiting.isEmpty(); }, 0));
        QCOMPARE(f.state.status(), QString::fromUtf8("Searching web & GitHub…"));
    } else {
        QVERIFY(f.advanceUntil([&] { return !capabilities.waiting.isEmpty(); }, 0));
    }
    f.state.chat().cancelInFlightAssist(); // the path of every stop: the stop button, a newer question, sign-out

    // Right after it, another question; then the held requests come back.
    f.ask("Why is the sky blue?");
    QVERIFY(f.state.chat().isLoading());
    // The held replies come back when the second question is already under way. The stopped flow
    // wakes up with its data in hand and has to notice that it is no longer the current one.
    search.release();
    capabilities.release();
    // Moves past the search's time limit, so that a search of the second question whose request
    // arrived after the release cannot hold it up.
    f.clock.advance(ChatSession::liveSearchTimeoutMs);
    QVERIFY(f.advanceUntil([&] {
        // Released again on every round: the second question may ask for the capabilities after
        // the release above, and that request would otherwise wait for good.
        capabilities.release();
        return !f.state.chat().isLoading();
    }));
    QTest::qWait(50); // a stale flow would send now
    const auto sent = recordedOf(f, "POST", "/v1/assist");
    // Two questions were asked and one request is allowed. A stopped flow that went on regardless
    // would make it two, which is why real time is given to it just before.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().json().toObject().value("message").toString().contains("sky"), true);
    QCOMPARE(roles(f.state).size(), 3); // the stopped question stays asked, without an answer
    QCOMPARE(f.state.chat().messages().at(1).text, "Why is the sky blue?");
    QVERIFY(!f.state.chat().messages().last().text.startsWith("Error"));
    QVERIFY(!f.state.chat().messages().last().text.isEmpty());
}

// Each row gives a raw line and four independent readings of it. The audio signal is stored as an
// int, and the test casts the result of the rule the same way before comparing.
void AppStateTest::listeningStatusRules_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("audio");
    QTest::addColumn<bool>("captureFailure");
    QTest::addColumn<bool>("ends");
    using S = ListeningStatusRules::MeetingAudioSignal;
    // Among these rows this is the one that reports meeting audio as started; connecting and
    // reconnecting lines count as listening but say nothing about the audio.
    QTest::newRow("meeting audio flows") << "Listening — meeting audio." << true << int(S::started) << false << false;
    QTest::newRow("connecting") << "Listening — connecting meeting audio…" << true << int(S::none) << false << false;
    QTest::newRow("reconnecting any case")
        << "RECONNECTING live transcription…" << true << int(S::none) << false << false;
    QTest::newRow("capture failed") << "Meeting audio failed — Connection refused" << false << int(S::failed) << true
                                    << false;
    // Giving up counts as a capture failure although its audio signal is none, so neither reading
    // can be derived from the other.
    QTest::newRow("stream gave up") << "Live transcription unavailable — check your connection and try again." << false
                                    << int(S::none) << true << false;
    // The one row that ends listening, and yet it is not a capture failure: the capture itself did
    // nothing wrong.
    QTest::newRow("transcription error") << "Transcription Error: stream closed" << false << int(S::none) << false
                                         << true;
    // The capture tries again by itself: meeting audio is off for now, listening goes on, the meeting too.
    QTest::newRow("audio server stopped") << "Meeting audio unavailable — the audio server stopped; trying again…"
                                          << true << int(S::failed) << false << false;
}

// The parts are joined by middle dots in the order wording, source, loudness note. The source is
// added while the meeting is heard and when it is not empty; while connecting it is left out even
// if it is known.
void AppStateTest::listeningStatusLine_data()
{
    QTest::addColumn<QString>("human");
    QTest::addColumn<bool>("hearing");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("loudnessGate");
    QTest::addColumn<QString>("line");
    QTest::newRow("hearing an application")
        << "Hearing the meeting" << true << "Zoom" << false << "Hearing the meeting · Zoom";
    QTest::newRow("hearing everything") << "Hearing the meeting" << true << "all system audio" << false
                                        << "Hearing the meeting · all system audio";
    QTest::newRow("source not known") << "Hearing the meeting" << true << "" << false << "Hearing the meeting";
    QTest::newRow("not hearing: no source")
        << "Connecting meeting audio…" << false << "Zoom" << false << "Connecting meeting audio…";
    QTest::newRow("loudness gate") << "Hearing the meeting" << true << "Zoom" << true
                                   << "Hearing the meeting · Zoom · voice model unavailable, detecting speech by "
                                      "loudness";
}

void AppStateTest::listeningStatusLine()
{
    QFETCH(QString, human);
    QFETCH(bool, hearing);
    QFETCH(QString, source);
    QFETCH(bool, loudnessGate);
    QFETCH(QString, line);
    QCOMPARE(ListeningStatusRules::statusLine(human, hearing, source, loudnessGate), line);
}

void AppStateTest::listeningStatusRules()
{
    QFETCH(QString, raw);
    QFETCH(bool, listening);
    QFETCH(int, audio);
    QFETCH(bool, captureFailure);
    QFETCH(bool, ends);
    // isListening() takes the raw line and its wording together, so the wording is made from the
    // same raw text here and not kept as a column that could drift apart from it.
    const QString human = OverlayUIHelpers::humanMeetingStatus(raw, true);
    QCOMPARE(ListeningStatusRules::isListening(raw, human), listening);
    QCOMPARE(int(ListeningStatusRules::meetingAudioSignal(raw)), audio);
    QCOMPARE(ListeningStatusRules::isCaptureFailure(raw), captureFailure);
    QCOMPARE(ListeningStatusRules::endsListening(raw), ends);
}

void AppStateTest::listeningDetectsAndAnswersAQuestion()
{
    QTemporaryDir folder;
    // Makes real speech, because the audio has to pass the app's speech detection before anything
    // is sent on. Without the speech program there is nothing to feed, and the test is skipped
    // instead of failing.
    const auto speech = spokenSentences(folder.path(), {QStringLiteral("What is your greatest strength?")});
    if (!speech) QSKIP("espeak-ng is not available to make the speech fixture");
    ListeningFixture f;
    QVERIFY(f.signInReady());
    f.stt->lines = {QStringLiteral("What is your greatest strength?")};
    f.stt->framesPerFinal = 20;
    f.play(*speech);

    // Keeps the highest level seen, since the level at the time of the check may already have
    // dropped back to silence.
    double loudest = 0;
    QObject::connect(&f.appServices.interviews, &InterviewCoordinator::audioLevelChanged,
                     [&] { loudest = std::max(loudest, f.appServices.interviews.audioLevel()); });
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    // Listening, flowing audio and a connected speech stream are three separate states reached at
    // different times. Feeding starts once they all hold, so that the audio has a stream to go to.
    QVERIFY(f.advanceUntil([&] {
        return f.state.listening().meetingListening() && f.state.listening().systemAudioActive() &&
               f.appServices.meeting.isConnected();
    }));
    QVERIFY(f.appServices.interviews.isActive());
    QCOMPARE(f.state.listening().listenEngineLabel(), QString::fromUtf8("Listening · Meeting audio"));
    QTRY_COMPARE(f.state.status(), "Hearing the meeting"); // no longer "Connecting meeting audio…"
    f.feedAll();
    QVERIFY(f.advanceUntil([&] { return f.state.questions().showQuestionDetected(); }));
    QCOMPARE(f.state.questions().detectedQuestionLine(), "What is your greatest strength?");
    QVERIFY(f.state.listening().liveTranscript().contains("Remote: What is your greatest strength?"));
    QCOMPARE(f.appServices.interviews.current()->transcript.first().text, "What is your greatest strength?");
    QVERIFY2(loudest > 0.01, qPrintable(QString::number(loudest))); // the meeting keeps the audio level

    f.cloud.clearRequests();
    f.settings->setOverlayMiniMode(true); // the hot key in the pill: the answer opens the panel to be read
    f.settings->setOverlayCollapsed(true);
    f.state.questions().submitDisplayedQuestion();
    QVERIFY(f.advanceUntil([&] { return f.state.chat().messageCount() == 2 && !f.state.chat().isLoading(); }));
    QVERIFY(!f.settings->overlayMiniMode() && !f.settings->overlayCollapsed());
    QCOMPARE(f.state.chat().messages().first().text, "What is your greatest strength?");
    QVERIFY(!f.state.chat().messages().last().text.startsWith("Error"));
    const auto sent = recordedOf(f, "POST", "/v1/assist");
    QCOMPARE(sent.size(), 1);
    // The service is told how the question came about; captureSolve() expects "capture" in the
    // same field.
    QCOMPARE(sent.first().json().toObject().value("input_source").toString(), "detected");
    QVERIFY(!f.state.questions().queue().inFlight);
    QVERIFY(!f.state.questions().showQuestionDetected()); // answered: nothing left to offer

    f.state.listening().toggleListenMode(); // pauses the meeting's audio
    QVERIFY(f.advanceUntil([&] {
        return !f.state.listening().meetingMode() && !f.state.listening().meetingListening() &&
               f.appServices.interviews.paused();
    }));
    QVERIFY(f.state.listening().listenEngineLabel().isEmpty());
}

void AppStateTest::streamGiveUpTakesMeetingAudioOff()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return f.state.listening().meetingAudioState() == MeetingAudioState::active; }));
    QVERIFY(f.advanceUntil([&] { return f.appServices.meeting.isConnected(); }));

    // The speech service stays away past the outage budget: recovery gives up.
    const quint16 port = f.cloud.port();
    // The port was read before this, because the cloud comes back on the same one further down and
    // the base URL in the settings must fit again without being changed.
    f.cloud.shutDown();
    // Steps of 250 ms carry the clock through the reconnect attempts until the budget for an
    // outage is spent and the meeting is paused.
    QVERIFY(f.advanceUntil([&] { return f.appServices.interviews.paused(); }, 250));
    // The warning is the raw line that the status rules class as a capture failure, followed by
    // what it means for the meeting: the audio is paused and the content is kept.
    QCOMPARE(f.appServices.interviews.warning(),
             "Live transcription unavailable — check your connection and try again. Audio paused; saved content is "
             "available.");
    QVERIFY(f.state.listening().meetingAudioState() != MeetingAudioState::active);
    QVERIFY(!f.state.listening().systemAudioActive());
    QVERIFY(!f.state.listening().meetingMode());

    // The service is back and the user resumes: the meeting is heard again and the warning is gone.
    QVERIFY(f.cloud.listen(port));
    f.state.listening().toggleListenMode();
    QVERIFY(f.advanceUntil([&] { return f.appServices.meeting.isConnected() && !f.appServices.interviews.paused(); }));
    QVERIFY(f.appServices.interviews.warning().isEmpty());
    QTRY_COMPARE(f.state.status(), QStringLiteral("Hearing the meeting"));
}

// The speech service takes the connection and never answers the upgrade: the status line reports the
// outage once the attempt's deadline has passed, and listening resumes when the service answers again.
void AppStateTest::unansweredSpeechUpgradeIsReportedAndRecovers()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    HostileSpeechServer hostile(HostileSpeechServer::Behaviour::silentUpgrade);
    f.settings->setCloudBaseURL(hostile.baseUrl());
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return f.state.listening().meetingAudioState() == MeetingAudioState::active; }));
    // Waits in real time for the connection to reach the server, so the virtual deadline that the
    // next steps measure has not been used up by the wait.
    QTRY_COMPARE(hostile.upgrades(), 1);
    // Meeting audio flows and waits for the service: the meeting is heard, as the header's "Listening" says,
    // and the line says no other state.
    QCOMPARE(f.state.status(), QStringLiteral("Hearing the meeting"));
    // One millisecond short of the deadline nothing may change; the next one must bring the outage
    // line. The event loop is run before the check, so a change that came too early would be seen.
    f.clock.advance(CloudSTTSession::upgradeTimeoutMs - 1);
    QCoreApplication::processEvents();
    QCOMPARE(f.state.status(), QStringLiteral("Hearing the meeting"));
    f.clock.advance(1);
    QTRY_COMPARE(f.state.status(), QStringLiteral("Reconnecting speech…"));

    // Changing the setting back is all that is done here: a later reconnect attempt uses the new
    // address, and listening is not restarted.
    f.settings->setCloudBaseURL(f.cloud.baseUrl());
    QVERIFY(f.advanceUntil([&] { return f.appServices.meeting.isConnected(); }));
    QTRY_COMPARE(f.state.status(), QStringLiteral("Hearing the meeting"));
    QCOMPARE(f.state.listening().meetingAudioState(), MeetingAudioState::active);
    QVERIFY(!f.appServices.interviews.paused());
}

void AppStateTest::audioServerOutageKeepsListening()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] {
        return f.state.listening().meetingAudioState() == MeetingAudioState::active &&
               f.appServices.meeting.isConnected();
    }));

    // The capture lost its audio server and tries again by itself (reported from its own thread).
    std::thread([&] {
        f.capture->onRebuildFailed(CaptureError{QStringLiteral("Could not tap system audio (Connection refused)."),
                                                CaptureError::Kind::serverLost, true});
    }).join();
    // The reporting thread has been joined, but the report still has to reach the main thread
    // through the event loop, so the new state is waited for and not read at once.
    QVERIFY(
        f.advanceUntil([&] { return f.state.listening().meetingAudioState() == MeetingAudioState::captureFailed; }));
    QCOMPARE(f.state.status(), "Meeting audio unavailable — the audio server stopped; trying again…");
    // The outage shows in the audio state, the status line and a banner. Listening, meeting mode
    // and the running meeting stay as they were, which is what lets the capture come back without
    // the user.
    QVERIFY(f.state.listening().meetingListening());
    QVERIFY(f.state.listening().meetingMode());
    QVERIFY(f.state.listening().meetingAudioBannerMessage().has_value());
    QVERIFY(!f.appServices.interviews.paused());

    // The server is back: audio flows again without the user doing anything.
    std::thread([&] { f.capture->onReconnected(); }).join();
    QVERIFY(f.advanceUntil([&] { return f.state.listening().meetingAudioState() == MeetingAudioState::active; }));
    QCOMPARE(f.state.status(), "Hearing the meeting");
    QVERIFY(!f.state.listening().meetingAudioBannerMessage());
    QVERIFY(f.appServices.interviews.warning().isEmpty());
    f.state.listening().toggleListenMode();
    QVERIFY(f.advanceUntil(
        [&] { return !f.state.listening().meetingMode() && !f.appServices.interviews.transitioning(); }));
}

// The last column tells at which point the start is refused: a missing consent is found before any
// request is made, while a speech service that is switched off is found by asking /health.
void AppStateTest::listeningStartRefusals_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("probesHealth");
    QTest::newRow("no consent") << "consent"
                                << "Confirm recording consent to start listening." << false;
    QTest::newRow("speech service off") << "service"
                                        << "Live transcription isn't available right now." << true;
}

void AppStateTest::meetingsAreKeptInTheStore()
{
    StoredMeetingFixture f;
    InterviewCoordinator &interviews = f.interviews;
    const QString &storeFolder = f.storeFolder;
    const QByteArray &key = f.key;
    QVERIFY(f.meetingWithAnAnswer(QStringLiteral("What is your greatest strength?")));
    const QString owner = *f.auth->userID();
    interviews.ingest(QStringLiteral("Tell me about yourself."));
    const QUuid id = interviews.current()->id;
    // Reads the files again on every call, so a loop around it sees each new checkpoint.
    const auto stored = [&] { return f.stored(id, owner); };
    // Checkpoints while the meeting runs carry the transcript and the finished answer.
    QVERIFY(f.advanceUntil([&] {
        const auto record = stored();
        return record && record->transcript.size() == 1 && record->messages.size() == 2 &&
               record->messages.last().text == f.state.chat().messages().last().responseText();
    }));

    // A store that cannot be written: the failure shows, the record is kept, the quit is refused.
    QVERIFY(QDir().rename(storeFolder, storeFolder + QStringLiteral(".away")));
    // A plain file now carries the folder's name, so the store can neither open nor create its
    // folder. This fails even for a user with every permission, and the earlier data waits
    // untouched under the name ending in ".away".
    QFile blocker(storeFolder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    interviews.ingest(QStringLiteral("A second line."));
    // The flush reports false instead of throwing, and the record stays with the coordinator,
    // which hasUnsavedMeetings() shows.
    QVERIFY(!QCoro::waitFor(interviews.flushForTermination()));
    QVERIFY(interviews.storageError().startsWith(QStringLiteral("Meeting could not be saved: ")));
    QVERIFY(interviews.hasUnsavedMeetings());

    // With the store back, the kept record is written on the next try and the error goes.
    QVERIFY(QFile::remove(storeFolder));
    QVERIFY(QDir().rename(storeFolder + QStringLiteral(".away"), storeFolder));
    // Nothing asks for a retry here. Letting the clock run on is enough for the coordinator to
    // write the kept record.
    QVERIFY(f.advanceUntil([&] { return !interviews.hasUnsavedMeetings(); }));
    QVERIFY(interviews.storageError().isEmpty());
    // One line from before the failure and one taken in while the store was gone: neither was
    // lost.
    QCOMPARE(stored()->transcript.size(), 2);
    QVERIFY(QCoro::waitFor(interviews.flushForTermination()));
    QVERIFY(!QFile::exists(InterviewFileStore(storeFolder, key).journalPath(id))); // folded at quit
}

void AppStateTest::listeningStartRefusals()
{
    QFETCH(QString, refusal);
    QFETCH(QString, status);
    QFETCH(bool, probesHealth);
    ListeningFixture f;
    QVERIFY(f.signInReady());
    // signInReady() has given the consent, so this row takes it back before the meeting starts.
    if (refusal == "consent") f.settings->setRecordingConsentAcknowledged(false);
    if (refusal == "service")
        f.cloud.route("GET", "/health", [](const devcloud::RecordedRequest &, devcloud::ResponseWriter writer) {
            // The language model stays configured and the speech half alone is off, so the refusal
            // must rest on that one field.
            writer.sendJson(200, QJsonObject{{"llm_configured", true}, {"stt_configured", false}});
        });
    f.cloud.clearRequests();
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.transitioning(); }));
    QCOMPARE(f.state.status(), status);
    QVERIFY(!f.state.listening().meetingMode());
    QCOMPARE(f.state.listening().showRecordingConsentAlert(), refusal == "consent");
    QCOMPARE(!recordedOf(f, "GET", "/health").isEmpty(), probesHealth);
    // The meeting stays: paused where listening was refused, waiting where the consent question is asked.
    QVERIFY(f.appServices.interviews.isActive());
    QCOMPARE(f.appServices.interviews.paused(), refusal != "consent");
    // Both refusals come before any audio is opened: the capture object exists but was not
    // started.
    QCOMPARE(f.capture->startCount, 0);
}

void AppStateTest::signOutRightAfterAnAnswerKeepsIt()
{
    StoredMeetingFixture f;
    InterviewCoordinator &interviews = f.interviews;
    // As the app wires it: the account asks the central state to redraw (and clear) for the new account.
    QObject::connect(f.auth.get(), &AuthService::statusRefreshRequested, &f.state, &AppState::refreshStatusOnItsOwn);
    QVERIFY(f.meetingWithAnAnswer(QStringLiteral("What is your greatest strength?")));
    // Owner, id and answer text are copied now, because the sign-out takes away the account, the
    // live record and the chat they are read from.
    const QString owner = *f.auth->userID();
    const QUuid id = interviews.current()->id;
    const QString answer = f.state.chat().messages().last().text;

    // Called without running the event loop first, so the finished answer may be in the chat
    // alone. The sign-out has to carry it into the record before the chat is cleared.
    f.auth->logout(); // before the chat's next checkpoint
    QVERIFY(f.advanceUntil([&] { return !interviews.isActive() && !interviews.transitioning(); }));
    QVERIFY(f.state.chat().messages().isEmpty());
    // Loaded with the old owner's id, which was noted before the account was gone.
    const auto stored = f.stored(id, owner);
    QVERIFY(stored);
    QCOMPARE(stored->messages.size(), 2);
    QCOMPARE(stored->messages.last().text, answer);
}

void AppStateTest::refusedSessionSaysSignedOut_data()
{
    QTest::addColumn<bool>("afterRefresh"); // refused by a request after its refresh, else by the refresh itself
    QTest::newRow("refresh refused") << false;
    QTest::newRow("request refused after a refresh") << true;
}

// Outside a meeting, a session the cloud ended (the refresh loop's, an answer's request) leaves the line saying
// the user is signed out, not that Quillet is ready.
void AppStateTest::refusedSessionSaysSignedOut()
{
    QFETCH(bool, afterRefresh);
    AnswerFixture f;
    // As the app wires it.
    QObject::connect(f.auth.get(), &AuthService::statusRefreshRequested, &f.state, &AppState::refreshStatusOnItsOwn);
    QVERIFY(f.signIn());
    // This longer wording comes from the refresh after the sign-in. Waiting for it means that the
    // later change is due to the refused session and not to a refresh still on its way.
    QTRY_COMPARE(f.state.status(), "Ready — Quillet Cloud (cloud). Type below and press Enter.");
    f.refuseSession(afterRefresh);
    QTRY_VERIFY(!f.auth->isAuthenticated());
    QCOMPARE(f.state.status(), "Sign in to Quillet Cloud (Settings → Account).");
}

// An ended meeting's chat is in its record: the chat gives it back at the end, as a clear would, and what
// reads it afterwards (the notes export, Resume) reads it from the record.
void AppStateTest::endedMeetingGivesItsChatBackToItsRecord()
{
    StoredMeetingFixture f;
    f.environment.apply();
    InterviewCoordinator &interviews = f.interviews;
    const QString question = QStringLiteral("What is your greatest strength?");
    QVERIFY(f.meetingWithAnAnswer(question));
    const QString answer = f.state.chat().messages().last().text;
    // Puts a rendering of the answer into the process-wide cache, as showing it would, so that the
    // end of the meeting has something to drop.
    MessageRenderCache::shared().store(MessageRenderModel::build(answer), answer);

    interviews.end();
    QVERIFY(f.advanceUntil([&] { return !interviews.isActive() && !interviews.transitioning(); }));
    QCOMPARE(f.state.chat().messageCount(), 0);
    QVERIFY(MessageRenderCache::shared().keys().isEmpty());

    // A question typed after the end: the export holds the meeting's conversation, then that exchange.
    const QString later = QStringLiteral("And what should I ask them?");
    f.ask(later);
    QVERIFY(f.advanceUntil([&] { return f.state.chat().messageCount() == 2 && !f.state.chat().isLoading(); }));
    // Keeps the export local, so no summary request stands between the call and the written file.
    f.settings->setUseCloudSummaryOnExport(false);
    f.state.exportMeetingNotes(QStringLiteral("markdown"));
    // Accepts any line that begins with "Export"; the next check then demands the success wording
    // and prints the line if it is another one.
    QVERIFY(f.advanceUntil([&] { return f.state.status().startsWith("Export"); }));
    QVERIFY2(f.state.status().startsWith("Exported Markdown notes: "), qPrintable(f.state.status()));
    const QString exported =
        QString::fromUtf8(readFile(f.state.status().mid(QString("Exported Markdown notes: ").size())));
    // Positions in the text prove the order: the meeting's question, its answer, then the later
    // question. Testing the first one for at least 0 also rules out a text that is missing, for
    // which indexOf() gives -1.
    const qsizetype meetingQuestion = exported.indexOf(question);
    QVERIFY2(meetingQuestion >= 0 && exported.indexOf(answer) > meetingQuestion, qPrintable(exported));
    QVERIFY2(exported.indexOf(later) > exported.indexOf(answer), qPrintable(exported));

    // Resumed, the meeting's chat comes back whole.
    interviews.openSetup(interviews.stoppedInterviewId()); // the toolbar's Resume
    // Resuming goes through the setup: it opens for the stopped meeting, audio is turned off, the
    // readiness checks run, and start() is called once canStart() holds.
    QVERIFY(f.advanceUntil([&] { return interviews.showSetup(); }));
    // A copy of the setup, so the change to it takes effect when it is handed back with
    // setSetup().
    InterviewSetup setup = interviews.setup();
    setup.audioEnabled = false;
    interviews.setSetup(setup);
    interviews.runReadiness(false);
    QVERIFY(f.advanceUntil([&] { return interviews.canStart(); }));
    interviews.start();
    QVERIFY(f.advanceUntil([&] { return interviews.isActive() && !interviews.transitioning(); }));
    QCOMPARE(f.state.chat().messageCount(), 2);
    QCOMPARE(f.state.chat().messages().first().text, question);
    QCOMPARE(f.state.chat().messages().last().text, answer);
}

void AppStateTest::sessionEndedByTheCloudKeepsTheMeetingForRecovery()
{
    StoredMeetingFixture f;
    InterviewCoordinator &interviews = f.interviews;
    QVERIFY(f.meetingWithAnAnswer(QStringLiteral("What is your greatest strength?")));
    const QUuid id = interviews.current()->id;

    // A 401 on the refresh is how the cloud ends a session. refresh() then returns false, and the
    // meeting is closed down without the user having asked for it.
    f.cloud.script({.method = "POST", .path = "/v1/auth/refresh", .status = 401});
    QVERIFY(!QCoro::waitFor(f.auth->refresh(QStringLiteral("test"))));
    QVERIFY(f.advanceUntil([&] { return !interviews.isActive() && !interviews.transitioning(); }));
    // The welcome window has a reason to show.
    QCOMPARE(f.auth->lastError().value_or(QString()), AuthError::sessionExpired().description());

    QVERIFY(f.signIn());
    QVERIFY(f.advanceUntil([&] { return interviews.loaded(); }));
    QCOMPARE(interviews.recoveryID(), std::optional(id)); // offered again, not ended
    const auto stored = f.stored(id, *f.auth->userID());
    // The record must still count as unfinished: the session's end stopped the meeting but did not
    // mark it as ended, and that is what makes it eligible for recovery.
    QVERIFY(stored && stored->isUnfinished());
    QCOMPARE(stored->messages.size(), 2);
}

void AppStateTest::decliningConsentPausesTheMeeting()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    InterviewCoordinator &interviews = f.appServices.interviews;
    QVERIFY(startMeetingThroughSetup(interviews, f));
    // The start may leave the meeting paused or listening. Both outcomes are brought to the same
    // paused state before the part under test.
    if (!interviews.paused()) {
        f.state.listening().toggleListenMode();
        QVERIFY(f.advanceUntil([&] { return interviews.paused() && !interviews.transitioning(); }));
    }
    // Resuming asks for the consent again; declining it leaves no capture and the meeting paused.
    f.settings->setRecordingConsentAcknowledged(false);
    // Noted before the resume and compared at the end, so the test holds whatever number of starts
    // came before.
    const int starts = f.capture->startCount;
    f.state.listening().toggleListenMode();
    QVERIFY(
        f.advanceUntil([&] { return f.state.listening().showRecordingConsentAlert() && !interviews.transitioning(); }));
    QVERIFY(!interviews.paused()); // the question waits
    f.state.listening().cancelRecordingConsent();
    QVERIFY(f.advanceUntil([&] { return interviews.paused(); }));
    QCOMPARE(f.state.status(), "Listening cancelled.");
    QVERIFY(!f.state.listening().meetingMode());
    QCOMPARE(f.capture->startCount, starts);
    // The meeting's elapsed time is read twice, a virtual minute apart. Equal values show that it
    // stands still during the pause, and the same minute of quiet must not raise the silence
    // warning either.
    const qint64 listened = interviews.current()->elapsed(f.clock.now());
    f.clock.advance(60'000);
    QCOMPARE(interviews.current()->elapsed(f.clock.now()), listened);
    QVERIFY(!interviews.silenceWarning());
}

// What the status line said about the last session (here its export) is not left standing in the next one.
void AppStateTest::newMeetingStartsWithAFreshStatusLine()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    InterviewCoordinator &interviews = f.appServices.interviews;
    QVERIFY(startMeetingThroughSetup(interviews, f, false));
    interviews.end();
    QVERIFY(f.advanceUntil([&] { return !interviews.isActive() && !interviews.transitioning(); }));
    // Written by hand in place of a real export; what matters is that a line from the previous
    // session stands there when the next meeting starts.
    f.state.setStatus(QStringLiteral("Exported Markdown notes: /home/user/Downloads/meeting.md"));
    QVERIFY(startMeetingThroughSetup(interviews, f, false));
    QCOMPARE(f.state.status(), QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter."));
}

// Each row names the state of the meeting when the refresh comes and the line that has to survive
// it.
void AppStateTest::refreshKeepsAListeningMeetingsLine_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("line");
    QTest::newRow("hearing the meeting") << "hearing"
                                         << "Hearing the meeting";
    QTest::newRow("speech service away") << "reconnecting"
                                         << "Reconnecting speech…";
    QTest::newRow("consent question waits") << "consent"
                                            << "Confirm recording consent to start listening.";
}

// A sign-in check that ends while a meeting listens words the line again: it never puts the ready line over
// what listening says, a warning included.
void AppStateTest::refreshKeepsAListeningMeetingsLine()
{
    QFETCH(QString, situation);
    QFETCH(QString, line);
    ListeningFixture f;
    QVERIFY(f.signInReady());
    QObject::connect(f.auth.get(), &AuthService::statusRefreshRequested, &f.state, &AppState::refreshStatusOnItsOwn);
    // Left empty in the other rows, so the silent server exists just for the row about
    // reconnecting, and testing the optional tells the rows apart below.
    std::optional<HostileSpeechServer> hostile;
    if (situation == u"reconnecting") {
        hostile.emplace(HostileSpeechServer::Behaviour::silentUpgrade);
        f.settings->setCloudBaseURL(hostile->baseUrl());
    }
    if (situation == u"consent") f.settings->setRecordingConsentAcknowledged(false);
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    if (hostile) {
        QTRY_COMPARE(hostile->upgrades(), 1);
        // Letting the whole time for the upgrade pass makes the attempt count as failed, which is
        // what puts the reconnecting line up.
        f.clock.advance(CloudSTTSession::upgradeTimeoutMs);
        f.settings->setCloudBaseURL(f.cloud.baseUrl()); // the account's own calls reach the cloud again
    }
    QTRY_COMPARE(f.state.status(), line);

    // The launch's account check, as the sign-in's late device registration ends it.
    bool synced = false;
    // The coroutine runs to its first wait within this call and goes on later from the event loop.
    // It takes its references as parameters, not as captures, because the lambda object is gone
    // after this statement; captures would dangle, while the account and synced outlive the task.
    [](AuthService &auth, bool &synced) -> QCoro::Task<> {
        co_await auth.syncOnLaunch();
        synced = true;
    }(*f.auth, synced);
    QVERIFY(f.advanceUntil([&] { return synced; }));
    QCOMPARE(f.state.status(), line);
    // The browser's sign-in link: its result, then the refresh after it.
    f.state.setStatus(QStringLiteral("Signed in successfully."));
    // The sign-in message stands on the line at this point, so the refresh has something to
    // replace. It must bring back what listening says and not the ready line.
    f.state.refreshStatus();
    QCOMPARE(f.state.status(), line);

    // Once listening stops, the ready line is the base again.
    if (situation == u"consent")
        f.state.listening().cancelRecordingConsent();
    else
        f.state.listening().toggleListenMode();
    // Declining the consent question and turning listening off both end in a paused meeting, so
    // the last part is the same for the three rows.
    QVERIFY(f.advanceUntil([&] { return f.appServices.interviews.paused(); }));
    f.state.refreshStatus();
    QCOMPARE(f.state.status(), QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter."));
}

void AppStateTest::detectedQuestionLifetime()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    // The line is handed over as a finished transcript line; no audio or speech service takes part
    // in this test.
    f.state.questions().handleCommittedTranscriptLine("So, how would you scale a chat service to a million users?");
    QVERIFY(f.state.questions().showQuestionDetected());
    const QString first = f.state.questions().detectedQuestionLine();
    // The lead-in "So," has been removed and the question begins with a capital, although the
    // transcript had it in the middle of a sentence.
    QVERIFY(first.startsWith("How would you scale"));
    f.state.questions().handleCommittedTranscriptLine("Okay, sounds good.");
    QCOMPARE(f.state.questions().detectedQuestionLine(), first); // a line without a question leaves the pill alone

    // The second question comes 30 s after the first. A further 44 s makes 74 s since the first
    // and 44 since the second, and the question is still offered; one more second makes 45 and it
    // goes. Counted from the first question it would have gone 15 s after the second one came.
    f.clock.advance(30'000);
    f.state.questions().handleCommittedTranscriptLine("And what is your greatest weakness?");
    QVERIFY(f.state.questions().detectedQuestionLine().contains("weakness"));
    QCOMPARE(f.state.questions().queue().pending.size(), 1); // the newest line replaced the waiting question
    f.clock.advance(44'000);
    QVERIFY(f.state.questions().showQuestionDetected()); // 45 s counted from the newest question
    f.clock.advance(1'000);
    QVERIFY(!f.state.questions().showQuestionDetected());
    QVERIFY(f.state.questions().queue().pending.isEmpty());
}

void AppStateTest::displayedQuestionWithoutListening()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    // Answering needs the live setup checks, then a live meeting.
    InterviewCoordinator &interviews = f.appServices.interviews;
    // The refusals are met one after another, each by removing the cause of the one before: setup
    // checks, then a live meeting, later the permission setup, and in the end listening itself.
    QVERIFY(f.advanceUntil([&] { return interviews.loaded(); }));
    f.state.questions().submitDisplayedQuestion();
    QCOMPARE(f.state.status(), "Complete the live setup checks before using the tool.");
    interviews.completeTextOnlySetup();
    QVERIFY(f.advanceUntil([&] { return interviews.onboardingComplete(); }));
    f.state.questions().submitDisplayedQuestion();
    QCOMPARE(f.state.status(), "Start an interview from Home first.");
    // The first-run permission setup, while it is due, comes first; the switches do not wait for it.
    int setupShown = 0;
    // The expression counts the call and answers true at the same time, since the counter is above
    // zero from the first call on. The count shows afterwards who asked: the question did, the
    // stealth switch did not.
    f.state.setPermissionSetupGate([&setupShown] { return ++setupShown > 0; });
    f.state.questions().submitDisplayedQuestion();
    QCOMPARE(f.state.status(), "Complete Quillet permission setup before using the tool.");
    QCOMPARE(setupShown, 1);
    f.state.setStealthFromScreenShare(true);
    QVERIFY(f.settings->stealthFromScreenShare());
    QCOMPARE(setupShown, 1);
    // From here on the gate reports nothing due, so the later steps reach the checks behind it.
    f.state.setPermissionSetupGate([] { return false; });

    // A live meeting whose audio is paused: a question was heard, but nothing is offered to pick.
    f.settings->setRecordingConsentAcknowledged(true);
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.transitioning(); }));
    if (f.state.listening().meetingMode()) {
        f.state.listening().toggleListenMode();
        QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.transitioning(); }));
    }
    QVERIFY(f.appServices.interviews.isActive() && !f.state.listening().meetingListening());
    f.state.questions().handleCommittedTranscriptLine("What is your greatest weakness?");
    f.state.questions().submitDisplayedQuestion();
    QCOMPARE(f.state.status(), "Start listening to detect questions.");
    QVERIFY(f.state.questions().showAssistIdleHint());
    QVERIFY(f.state.chat().messages().isEmpty());
    f.clock.advance(QuestionsState::idleHintLifetimeMs);
    QVERIFY(!f.state.questions().showAssistIdleHint()); // the hint goes after 3 s

    // A question sent while the hint shows takes it away at once.
    f.state.questions().submitDisplayedQuestion();
    QVERIFY(f.state.questions().showAssistIdleHint());
    f.ask("What is React?");
    QVERIFY(!f.state.questions().showAssistIdleHint());
}

void AppStateTest::meetingAudioGracePeriod()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    f.settings->setCaptureSystemAudio(true);
    // Begins the wait for audio directly, without a meeting. No start has been reported yet, so
    // the state stays at starting until the grace period is over.
    f.state.listening().beginMeetingAudioCapture();
    QCOMPARE(f.state.listening().meetingAudioState(), MeetingAudioState::starting);
    // One millisecond before the limit the state is still starting; at the limit itself it is
    // captureFailed.
    f.clock.advance(ListeningState::meetingAudioGraceMs - 1);
    QCOMPARE(f.state.listening().meetingAudioState(), MeetingAudioState::starting);
    f.clock.advance(1);
    QCOMPARE(f.state.listening().meetingAudioState(), MeetingAudioState::captureFailed);

    // Beginning again leads out of the failed state. This time the start is reported before the
    // grace period ends, and the timer that was already running must find that out when it fires.
    f.state.listening().beginMeetingAudioCapture();
    f.state.listening().systemAudioCaptureDidStart();
    f.clock.advance(ListeningState::meetingAudioGraceMs);
    QCOMPARE(f.state.listening().meetingAudioState(),
             MeetingAudioState::active);                       // the late grace timer changes nothing
    QVERIFY(!f.state.listening().meetingAudioBannerMessage()); // and no banner while not listening
}

void AppStateTest::reviseNeedsAQuestionAndAnswer()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    // A random id in an empty chat: there is neither an answer to revise nor a question to ask
    // again.
    f.state.chat().reviseAnswer(QUuid::createUuid().toString(), "shorter");
    QCOMPARE(f.state.status(), "Need a question and answer to revise.");

    f.ask("What is React?");
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }));
    const QString answerID = f.state.chat().messages().last().id.toString();
    f.cloud.clearRequests();
    f.state.chat().reviseAnswer(answerID, "shorter");
    // The count is part of the condition because a revision must end with the same two entries,
    // with nothing added for the repeated question.
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading() && f.state.chat().messageCount() == 2; }));
    const auto sent = recordedOf(f, "POST", "/v1/assist");
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = sent.first().json().toObject();
    // How the wish reaches the service depends on what it advertises: as a revision field beside
    // the plain question, or as an instruction written onto the end of the message.
    if (f.appServices.capabilities.supportsRevision()) {
        QCOMPARE(body.value("message").toString(), "What is React?");
        QCOMPARE(body.value("revision").toString(), "shorter");
    } else {
        QVERIFY(body.value("message").toString().endsWith("Keep the essential points."));
    }
    QCOMPARE(f.state.chat().messages().first().text, "What is React?"); // the question is shown once
}

namespace {

// How a revision of a kept answer ends without standing.
enum RevisionEnd { serviceFails, streamBreaksOff, watchdogStopsBeforeAPart, watchdogStops, newerRevision };

} // namespace

// The first two endings are failures and are said in an entry under the answer. The other three
// have an empty error: the answer comes back without an extra entry, and the status line alone
// differs.
void AppStateTest::olderAnswerIsRevisedInPlace_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("error"); // said under the answer; empty for none
    QTest::addColumn<QString>("status");
    const QString failed = QStringLiteral("Something went wrong while getting your answer. Please try again.");
    const QString brokeOff =
        QStringLiteral("Answer interrupted. The answer above is unchanged; use its Retry to try again.");
    QTest::newRow("service fails") << int(serviceFails) << failed << failed;
    QTest::newRow("stream breaks off") << int(streamBreaksOff) << brokeOff << brokeOff;
    // The answer is back whole: the status line says only the revision was lost.
    const QString timedOut = QStringLiteral("Revision timed out — your earlier answer is kept.");
    QTest::newRow("watchdog stops it before a part") << int(watchdogStopsBeforeAPart) << QString() << timedOut;
    QTest::newRow("watchdog stops it after a part") << int(watchdogStops) << QString() << timedOut;
    QTest::newRow("a newer revision cancels it after a part")
        << int(newerRevision) << QString() << QStringLiteral("Ready — Quillet Cloud");
}

// Any answer can be revised: the revision takes its place under its own question, in the chat and in the
// meeting's record, and the other answers stay where they are. A revision that fails, breaks off partway or
// is cancelled after a part keeps the answer whole; a failure is said under it.
void AppStateTest::olderAnswerIsRevisedInPlace()
{
    QFETCH(int, ending);
    QFETCH(QString, error);
    QFETCH(QString, status);
    StoredMeetingFixture f;
    QVERIFY(f.meetingWithAnAnswer(QStringLiteral("What is React?")));
    f.ask(QStringLiteral("What is Vue?"));
    QVERIFY(f.advanceUntil([&] { return f.state.chat().messageCount() == 4 && !f.state.chat().isLoading(); }));
    // A copy, so that ids and texts from before the revisions can be compared with the chat as it
    // is later.
    const QList<ChatMessage> before = f.state.chat().messages();
    // Takes its argument as auto because it is used for chat messages and for record messages, two
    // types that both have a text.
    const auto texts = [](const auto &messages) {
        QStringList list;
        for (const auto &message : messages)
            list << message.text;
        return list;
    };
    const auto recorded = [&] { return texts(f.interviews.current()->messages); };
    // The record follows the chat at its checkpoints, so its four messages are waited for. Without
    // them, the later check of the record could read an index that is not there.
    QVERIFY(f.advanceUntil([&] { return recorded().size() == 4; }));

    const QString revised = QStringLiteral("React is a library for building interfaces.");
    f.cloud.script(
        {.method = "POST",
         .path = "/v1/assist",
         .events = {{QJsonDocument(QJsonObject{{"delta", revised}}).toJson(QJsonDocument::Compact)}, {"[DONE]"}}});
    f.cloud.clearRequests();
    f.state.chat().reviseAnswer(before.at(1).id.toString(), "shorter");
    QVERIFY(
        f.advanceUntil([&] { return !f.state.chat().isLoading() && f.state.chat().messages().at(1).text == revised; }));
    const QList<ChatMessage> after = f.state.chat().messages();
    QCOMPARE(texts(after), (QStringList{before.at(0).text, revised, before.at(2).text, before.at(3).text}));
    // Index 1 is left out: the three other entries must be the very same ones, while the revised
    // answer is checked by its text and role.
    for (int i : {0, 2, 3})
        QCOMPARE(after.at(i).id, before.at(i).id);
    QCOMPARE(after.at(1).role, ChatMessage::Role::assistant);
    const auto sent = recordedOf(f, "POST", "/v1/assist");
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.first().json().toObject().value("message").toString().startsWith(QStringLiteral("What is React?")));
    // The live record keeps the revision where the first answer stood, and that answer no more.
    QVERIFY(f.advanceUntil([&] { return recorded().at(1) == revised; }));
    QCOMPARE(recorded(), texts(after));

    // A revision that fails, breaks off or is cancelled keeps the answer as it was, in the chat and in the
    // record; a failure is said under it, and Retry asks the same revision again.
    const QString part = QStringLiteral("React is a");
    const auto partEvent = QJsonDocument(QJsonObject{{"delta", part}}).toJson(QJsonDocument::Compact);
    // Each ending is produced by what the service does next: errors, a connection dropped after
    // one event, or a "[DONE]" held back for 600'000 ms. In the held-back cases something else has
    // to end the request, the watchdog or a newer revision.
    if (ending == serviceFails)
        for (int i = 0; i < 3; ++i) // the client repeats a 502 once; script enough
            f.cloud.script(
                {.method = "POST", .path = "/v1/assist", .status = 500, .body = R"({"detail":"Model overloaded"})"});
    else if (ending == streamBreaksOff)
        f.cloud.script({.method = "POST", .path = "/v1/assist", .events = {{partEvent}}, .dropAfterEvents = 1});
    else if (ending == watchdogStopsBeforeAPart) // a stream that stalls at once
        f.cloud.script({.method = "POST", .path = "/v1/assist", .events = {{"[DONE]", 600'000}}});
    else // a part, then a stream that stalls
        f.cloud.script({.method = "POST", .path = "/v1/assist", .events = {{partEvent}, {"[DONE]", 600'000}}});
    f.state.chat().reviseAnswer(after.at(1).id.toString(), "longer");
    QVERIFY(f.state.chat().isLoading());
    f.interviews.checkpoint(); // while the revision is asked, the record keeps the answer
    QCOMPARE(recorded().at(1), revised);
    // In these two endings the part has replaced the full answer on show before the request is
    // stopped, which is what makes its return worth checking.
    if (ending == watchdogStops || ending == newerRevision)
        QVERIFY(f.advanceUntil([&] { return f.state.chat().messages().at(1).text == part; }));
    if (ending == newerRevision) {
        // The newer exchange's answer is regenerated as it was.
        const auto asBefore = QJsonDocument(QJsonObject{{"delta", before.at(3).text}}).toJson(QJsonDocument::Compact);
        // The newer answer is scripted with the text it already had, so a comparison of texts
        // cannot tell that it was regenerated. The wait below looks for a changed id at index 3
        // instead.
        f.cloud.script({.method = "POST", .path = "/v1/assist", .events = {{asBefore}, {"[DONE]"}}});
        f.state.chat().reviseAnswer(after.at(3).id.toString(), "regenerate");
    }
    // Four entries when the answer is simply restored, five when an error entry is added under it.
    const qsizetype entries = error.isEmpty() ? 4 : 5;
    // The watchdog endings move the clock by one poll interval at a time to reach its limits
    // quickly. The others take steps of 50 ms, so that the clock gains little and the watchdog
    // does not end them first.
    QVERIFY(f.advanceUntil(
        [&] {
            const QList<ChatMessage> &messages = f.state.chat().messages();
            return !f.state.chat().isLoading() && messages.size() == entries &&
                   (ending != newerRevision || messages.at(3).id != after.at(3).id);
        },
        ending == watchdogStops || ending == watchdogStopsBeforeAPart ? int(AnswerWatchdog::pollIntervalMs) : 50));
    const QList<ChatMessage> failed = f.state.chat().messages();
    QStringList kept{before.at(0).text, revised, before.at(2).text, before.at(3).text};
    // Index 2 is directly under the revised answer at 1 and above the next question, not at the
    // end of the chat.
    if (!error.isEmpty()) kept.insert(2, "Error: " + error);
    QCOMPARE(texts(failed), kept);
    QCOMPARE(failed.at(1).id, after.at(1).id);
    // The answer remembers which revision failed, here "longer", in the rows that say an error. A
    // timeout or a newer revision leaves nothing to retry.
    QCOMPARE(failed.at(1).failedRevision, error.isEmpty() ? std::nullopt : std::optional(QStringLiteral("longer")));
    QVERIFY(!failed.at(1).incomplete);
    QCOMPARE(f.state.status(), status);
    // The panel's Retry answer, which asks the question anew at the end, is not offered for it.
    QCOMPARE(f.state.chat().interruptedQuestionText(), QString());
    QVERIFY(f.advanceUntil([&] { return recorded() == texts(failed); }));

    // Retried, it stands: the revision takes the answer's place and the failure said under it goes, from
    // the record too.
    const QString longer = QStringLiteral("React is a library for building interfaces out of components.");
    // Three failures were queued for the first ending and not all need have been used. One left
    // over would answer the retry in place of the text scripted next.
    f.cloud.clearScripts();
    f.cloud.script(
        {.method = "POST",
         .path = "/v1/assist",
         .events = {{QJsonDocument(QJsonObject{{"delta", longer}}).toJson(QJsonDocument::Compact)}, {"[DONE]"}}});
    // The fallback covers the endings that recorded no failed revision; there the same "longer" is
    // asked for by name.
    f.state.chat().reviseAnswer(failed.at(1).id.toString(), failed.at(1).failedRevision.value_or("longer"));
    QVERIFY(
        f.advanceUntil([&] { return !f.state.chat().isLoading() && f.state.chat().messages().at(1).text == longer; }));
    QCOMPARE(texts(f.state.chat().messages()),
             (QStringList{before.at(0).text, longer, before.at(2).text, before.at(3).text}));
    QVERIFY(!f.state.chat().messages().at(1).failedRevision);
    QVERIFY(f.advanceUntil([&] { return recorded() == texts(f.state.chat().messages()); }));
}

// A cut-off answer retried in its place: the complete answer stands and the error said under the cut-off
// one goes, from the chat, the live record and the stored meeting that a relaunch recovers.
void AppStateTest::cutOffAnswerRetriedLeavesNoError()
{
    StoredMeetingFixture f;
    QVERIFY(f.signInReady());
    QVERIFY(startMeetingThroughSetup(f.interviews, f));
    // One event, then the connection is dropped without a "[DONE]", which leaves a partial answer
    // with an error under it.
    f.cloud.script(
        {.method = "POST",
         .path = "/v1/assist",
         .events = {{QJsonDocument(QJsonObject{{"delta", "The first half"}}).toJson(QJsonDocument::Compact)}},
         .dropAfterEvents = 1});
    f.ask(QStringLiteral("Why?"));
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading() && f.state.chat().messageCount() == 3; }));
    QCOMPARE(roles(f.state),
             (QStringList{"you: Why?", "assistant: The first half", "assistant: Error: Answer interrupte"}));
    // A copy, since the retry changes the entry in the chat while its id is still needed.
    const ChatMessage cutOff = f.state.chat().messages().at(1);
    QVERIFY(cutOff.incomplete);
    const QUuid id = f.interviews.current()->id;
    const QString owner = *f.auth->userID();
    // The file has to hold all three messages, the error included, before the retry begins.
    // Without this wait the error might never have been stored, and its absence at the end would
    // prove nothing.
    QVERIFY(f.advanceUntil([&] {
        const auto stored = f.stored(id, owner);
        return stored && stored->messages.size() == 3;
    }));

    const QString complete = QStringLiteral("Because the whole answer arrived.");
    f.cloud.script(
        {.method = "POST",
         .path = "/v1/assist",
         .events = {{QJsonDocument(QJsonObject{{"delta", complete}}).toJson(QJsonDocument::Compact)}, {"[DONE]"}}});
    f.state.chat().reviseAnswer(cutOff.id.toString(), QStringLiteral("regenerate"));
    QVERIFY(f.advanceUntil(
        [&] { return !f.state.chat().isLoading() && f.state.chat().messages().at(1).text == complete; }));
    QCOMPARE(roles(f.state), (QStringList{"you: Why?", "assistant: " + complete.left(24)}));
    QVERIFY(!f.state.chat().messages().at(1).incomplete);
    const auto texts = [](const QList<InterviewRecord::Message> &messages) {
        QStringList list;
        for (const auto &message : messages)
            list << message.text;
        return list;
    };
    const QStringList expected{QStringLiteral("Why?"), complete};
    QVERIFY(f.advanceUntil([&] { return texts(f.interviews.current()->messages) == expected; }));
    // The live record and the file are brought up to date at different times, so the file gets a
    // wait of its own. A failed load counts as not yet and is tried again.
    QVERIFY(f.advanceUntil([&] {
        const auto stored = f.stored(id, owner);
        return stored && texts(stored->messages) == expected;
    }));

    // What a relaunch recovers is the mended chat.
    f.state.restoreInterview(*f.stored(id, owner));
    // The stored record, loaded once more, has replaced the chat in the same state, which takes
    // the place of a real relaunch.
    QCOMPARE(roles(f.state), (QStringList{"you: Why?", "assistant: " + complete.left(24)}));
}

void AppStateTest::clearChatWaitsForTheInterviewToEnd()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    QVERIFY(
        startMeetingThroughSetup(f.appServices.interviews, f)); // a new meeting starts with an empty chat of its own
    QVERIFY(
        f.advanceUntil([&] { return f.state.listening().meetingMode() && f.state.listening().meetingListening(); }));
    // Counts the releases started so far. Each step notes the count, acts and waits for it to
    // grow, so the test does not depend on how many releases a step causes.
    const auto releases = [&f] { return f.state.memoryRelease().releasesStarted(); };
    int released = releases();
    f.ask("What is React?");
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading() && f.state.chat().messageCount() == 2; }));
    // A finished answer, a meeting's end and a cleared chat each give the heap's free pages back soon after.
    QVERIFY(f.advanceUntil([&] { return releases() > released; }));
    released = releases();
    // Refused while the interview is live: the status line names the way out and both messages
    // stay.
    f.state.clearChat();
    QCOMPARE(f.state.status(), "End this interview before starting a new one.");
    QCOMPARE(f.state.chat().messageCount(), 2);

    // Noted before the chat is cleared, to show that the cleared chat goes on under a new session
    // id.
    const QString session = f.state.chat().assistClientSessionID();
    f.appServices.interviews.end();
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.isActive(); }));
    QVERIFY(f.advanceUntil([&] { return releases() > released; }));
    released = releases();
    QVERIFY(!f.state.listening().meetingMode());
    f.state.clearChat();
    QCOMPARE(f.state.chat().messageCount(), 0);
    QVERIFY(f.state.chat().assistClientSessionID() != session);
    // Clearing removes the chat, not the kept meetings; the one that has ended is still listed.
    QCOMPARE(f.appServices.interviews.interviews().size(), 1);
    QVERIFY(f.advanceUntil([&] { return releases() > released; }));
}

// What the cleared answers' views rendered stays in no cache: its memory goes back with the chat's.
void AppStateTest::clearedChatTakesItsRenderingsAlong()
{
    AnswerFixture f;
    const QString answer = QStringLiteral("Use a map:\n\n```py\nvalues = {}\n```\n");
    MessageRenderCache::shared().store(MessageRenderModel::build(answer), answer); // primes the code cache too
    // Any entry will do: the cache just needs something to lose.
    ProseLineCache::shared().put({}, QStringLiteral("Use a map:"));
    // Shows that the code cache really was filled. If it had been empty from the start, the checks
    // after the clear would pass without showing anything.
    QVERIFY(!CodeHighlightCache::shared().keys().isEmpty());
    f.state.clearChat();
    QVERIFY(MessageRenderCache::shared().keys().isEmpty());
    QVERIFY(CodeHighlightCache::shared().keys().isEmpty());
    QVERIFY(ProseLineCache::shared().keys().isEmpty());
}

void AppStateTest::signOutSwitchesProtectedSettingsOff()
{
    AnswerFixture f;
    f.settings->setStealthFromScreenShare(true);
    f.settings->setUsesScreen(true);
    // Called by hand, as this test does not connect the account's refresh signal. The settings
    // accept the switches while signed out, and the refresh is what turns them off.
    f.state.refreshStatus(); // a signed-out launch: neither protected switch stays on
    QVERIFY(!f.settings->stealthFromScreenShare());
    QVERIFY(!f.settings->usesScreen());
    QVERIFY(f.signIn());
    f.state.refreshStatus();
    // Set again after the signed-in refresh, so that the sign-out has two switches to turn off.
    f.settings->setStealthFromScreenShare(true);
    f.settings->setUsesScreen(true);
    f.auth->signOut();
    QTRY_VERIFY(!f.auth->isAuthenticated());
    f.state.refreshStatus();
    QVERIFY(!f.settings->stealthFromScreenShare());
    QVERIFY(!f.settings->usesScreen());
    QCOMPARE(f.state.status(), "Sign in to Quillet Cloud (Settings → Account).");
}

void AppStateTest::commandMenuFollowsTheMeeting()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    QList<AppShortcutAction> performed;
    // The callback only notes the action, so the test sees which one was asked for and when,
    // without its effects.
    const auto menu = AppMenuCommands::build([&performed](AppShortcutAction action) { performed << action; },
                                             f.appServices.interviews);
    QStringList titles;
    QAction *clear = nullptr;
    // Separators are passed over, so the expected list holds the titles alone, in menu order. The
    // clear entry is picked out by its title for the checks below.
    for (QAction *entry : menu->actions()) {
        if (entry->isSeparator()) continue;
        titles << entry->text();
        if (entry->text() == "Clear chat") clear = entry;
    }
    QCOMPARE(titles, QStringList({"Assist", "What should I say?", "Follow-up questions", "Recap", "Toggle Listen",
                                  QString::fromUtf8("What’s on my screen"), "Capture & Solve", "Toggle stealth",
                                  "Bring to front", "Clear chat", "Export notes", QString::fromUtf8("Settings…")}));
    // The callback of this entry is put off until the event loop runs, and so the list is still
    // empty right after trigger(). Clear chat, by contrast, calls back within trigger().
    menu->actions().first()->trigger();
    QVERIFY(performed.isEmpty()); // runs once the menu has closed
    QTRY_COMPARE(performed, QList<AppShortcutAction>({AppShortcutAction::assist}));
    clear->trigger();
    QCOMPARE(performed.last(), AppShortcutAction::clearChat); // at once

    // The visibility follows the coordinator given to build(): visible before the meeting, hidden
    // while it is live, visible again after its end. The menu is not rebuilt in between.
    QVERIFY(clear->isVisible());
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil(
        [&] { return f.appServices.interviews.isActive() && !f.appServices.interviews.transitioning(); }));
    QVERIFY(!clear->isVisible()); // the chat belongs to the live meeting
    f.appServices.interviews.end();
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.isActive(); }));
    QVERIFY(clear->isVisible());
}

// Outside the test because qInstallMessageHandler() takes a plain function, which cannot carry a
// reference to a local list. It keeps its content from earlier use, so the test clears it first.
QStringList latencyLines;

// Keeps the latency lines and passes nothing on to the previous handler, so other messages logged
// while it is installed are not printed.
void recordLatencyLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith("chat_latency ")) latencyLines << message;
}

void AppStateTest::stoppingListeningCancelsTheAnswer()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil(
        [&] { return f.state.listening().meetingListening() && !f.appServices.interviews.transitioning(); }));
    latencyLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLatencyLine);
    f.ask("What is React?");
    QVERIFY(f.state.chat().isLoading());
    // Turning listening off while the answer is still being fetched has to cancel that answer too,
    // not leave it to finish in a paused meeting.
    f.state.listening().toggleListenMode();
    QVERIFY(f.advanceUntil(
        [&] { return !f.state.listening().meetingMode() && !f.appServices.interviews.transitioning(); }));
    // Put back before the checks, so that later messages take their usual way again and
    // latencyLines no longer grows.
    qInstallMessageHandler(previous);
    QVERIFY(!f.state.chat().isLoading());
    QVERIFY(f.state.chat().streamingAssistantID().has_value() == false);
    // Closed once, as cancelled, and no error entry in the chat.
    QCOMPARE(latencyLines.size(), 1);
    QVERIFY(latencyLines.first().contains("outcome=cancelled"));
    for (const ChatMessage &message : f.state.chat().messages())
        QVERIFY(!message.text.startsWith("Error"));
}

namespace {

// A screen whose picker, capture and recognition answer as scripted.
struct ScriptedScreen {
    // The defaults describe a run that goes well: a region is picked, the capture returns an image
    // and nothing is unavailable. A test changes the one field it is about.
    RegionSelectionResult::Kind picked = RegionSelectionResult::Kind::region;
    std::optional<ScreenCaptureError> captureFails;
    QStringList lines;
    std::optional<ScreenCaptureError> unavailable;
    // Stays a null rectangle until captureRegion is called, which is how a test can tell that
    // nothing was grabbed.
    QRect capturedRect;
    QImage image = [] {
        QImage image(120, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }();

    // The functions hold this and read the fields when they are called, so a test may change the
    // fields after installing. The object must stay in place for as long as a flow can still call
    // them.
    void install(CaptureSolveServices &screen)
    {
        screen.selectRegion = [this]() -> QCoro::Task<RegionSelectionResult> {
            co_return RegionSelectionResult{picked, QGuiApplication::primaryScreen(), QRect(10, 10, 120, 40)};
        };
        screen.cancelSelection = [] {};
        screen.captureRegion =
            [this](QRect rect,
                   ScreenCaptureService::DisplayGeometry) -> QCoro::Task<std::expected<QImage, ScreenCaptureError>> {
            // Noted before the failure is returned, so a capture that fails leaves its rectangle
            // here as well.
            capturedRect = rect;
            if (captureFails) co_return std::unexpected(*captureFails);
            co_return image;
        };
        // Ignores the image: the recognised text is made of the prepared lines, given both as a
        // list and joined by line breaks.
        screen.recognize = [this](QImage) -> QCoro::Task<std::expected<OCRStructuredResult, OCRError>> {
            co_return OCRStructuredResult{lines, lines.join('\n')};
        };
        screen.unavailability = [this] { return unavailable; };
    }
};

} // namespace

void AppStateTest::captureSolve_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("shown"); // the question entry sent, empty when nothing is sent
    using P = CaptureSolveState::CaptureSolvePhase;
    QTest::newRow("cancelled") << "cancel"
                               << "Ready" << int(P::Idle) << "";
    QTest::newRow("a click ends it like Escape") << "click"
                                                 << "Ready" << int(P::Idle) << "";
    QTest::newRow("capture fails") << "capture fails"
                                   << "Couldn't read your screen. Try again." << int(P::Empty) << "";
    QTest::newRow("portal without a screenshot service")
        << "no screenshot service"
        << "Couldn't read your screen: the desktop’s portal offers no screenshot service "
           "(org.freedesktop.portal.Screenshot). Install your desktop’s portal or log in to an X11 session."
        << int(P::Empty) << "";
    QTest::newRow("16001 characters") << "too large"
                                      << "Selection is too large. Select a smaller complete section." << int(P::Empty)
                                      << "";
    // The limit itself is allowed: 16'000 characters go out as one question, and the 16'001 of the
    // row before are refused with nothing sent.
    QTest::newRow("16000 characters") << "at limit"
                                      << "Ready — Quillet Cloud" << int(P::Idle) << QString(16000, u'x');
    // Characters as the reader sees them: an accent made of two code points counts once.
    QTest::newRow("16000 decomposed accents")
        << "accents at limit"
        << "Ready — Quillet Cloud" << int(P::Idle) << QString::fromUtf8("e\u0301").repeated(16000);
    QTest::newRow("16001 decomposed accents")
        << "accents too large"
        << "Selection is too large. Select a smaller complete section." << int(P::Empty) << "";
    // Of the three lines, the outer two lose their spaces and tabs and the blank one is dropped,
    // which leaves two lines joined by one line break. The indentation of the code goes with them.
    QTest::newRow("text trimmed of spaces and tabs") << "lines"
                                                     << "Ready — Quillet Cloud" << int(P::Idle) << "def f():\nreturn 1";
    QTest::newRow("only blanks: the image alone")
        << "blank"
        << "Ready — Quillet Cloud" << int(P::Idle) << "Selected screen content";
    QTest::newRow("no screen to grab") << "unavailable"
                                       << "Screen access required." << int(P::Empty) << "";
}

void AppStateTest::captureSolve()
{
    QFETCH(QString, script);
    QFETCH(QString, status);
    QFETCH(int, phase);
    QFETCH(QString, shown);
    AnswerFixture f;
    ScriptedScreen screen;
    screen.install(f.appServices.screen);
    // Each script name moves one thing away from the run that goes well; the rows not named here
    // would pass through with empty recognised text.
    if (script == "cancel") screen.picked = RegionSelectionResult::Kind::cancelled;
    if (script == "click") screen.picked = RegionSelectionResult::Kind::click;
    if (script == "capture fails") screen.captureFails = ScreenCaptureError{ScreenCaptureError::Kind::noImage};
    if (script == "no screenshot service")
        screen.captureFails = ScreenCaptureError{ScreenCaptureError::Kind::noScreenshotService};
    if (script == "too large") screen.lines = {QString(16001, u'x')};
    if (script == "at limit") screen.lines = {QString(16000, u'x')};
    // Two code points for each accent, so this text is 32'000 long while it counts as 16'000
    // characters. One more accent, in the next row, passes the limit.
    if (script == "accents at limit") screen.lines = {QString::fromUtf8("e\u0301").repeated(16000)};
    if (script == "accents too large") screen.lines = {QString::fromUtf8("e\u0301").repeated(16001)};
    if (script == "lines") screen.lines = {" def f():\t", "   ", "    return 1  "};
    if (script == "blank") screen.lines = {"  ", "\t"};
    if (script == "unavailable") screen.unavailable = ScreenCaptureError{ScreenCaptureError::Kind::permission};
    QVERIFY(f.signIn());
    // Answers need a live meeting.
    f.settings->setRecordingConsentAcknowledged(true);
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.transitioning(); }));
    f.state.listening().toggleListenMode(); // paused: the meeting stays live
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.transitioning(); }));
    QVERIFY(f.appServices.interviews.isActive());
    f.cloud.clearRequests();

    f.state.captureSolve().startCaptureSolve();
    // Waits for the three working phases to be over and for the answer to be finished. Idle and
    // Empty are the two phases in which an attempt can rest, and the row says which one is
    // expected.
    QVERIFY(f.advanceUntil([&] {
        return f.state.captureSolve().captureSolvePhase() != CaptureSolveState::CaptureSolvePhase::Capturing &&
               f.state.captureSolve().captureSolvePhase() != CaptureSolveState::CaptureSolvePhase::Reading &&
               f.state.captureSolve().captureSolvePhase() != CaptureSolveState::CaptureSolvePhase::Solving &&
               !f.state.chat().isLoading();
    }));
    QCOMPARE(f.state.status(), status);
    QCOMPARE(int(f.state.captureSolve().captureSolvePhase()), phase);
    // Raised when the screen is reported unavailable beforehand. A capture that is tried and fails
    // leaves it off, even where the desktop offers no screenshot service.
    QCOMPARE(f.state.listening().needsScreenRecording(), script == "unavailable");
    if (script == "click") QCOMPARE(screen.capturedRect, QRect()); // nothing was grabbed
    const auto sent = recordedOf(f, "POST", "/v1/assist");
    QCOMPARE(sent.size(), shown.isEmpty() ? 0 : 1);
    if (shown.isEmpty()) return;
    // The last entry is the answer, so the question sits one before it.
    QCOMPARE(f.state.chat().messages().at(f.state.chat().messageCount() - 2).text, shown);
    const QJsonObject body = sent.first().json().toObject();
    QCOMPARE(body.value("input_source").toString(), "capture");
    // What the chat shows and what is sent differ: the entry holds the recognised text, while the
    // message to the service begins with an instruction.
    QVERIFY(body.value("message").toString().startsWith("Respond to the selected screen content."));
    QVERIFY(f.state.captureSolve().lastAssistViewedScreen());
    // The recognised text as the views edit it: through the property, announced.
    if (!shown.startsWith("Selected")) QCOMPARE(f.state.captureSolve().captureSolveEditedText(), shown);
    // setProperty() goes by the property's name through the meta-object system and returns true
    // for a declared property. The single signal shows that one edit is announced once.
    QSignalSpy announced(&f.state.captureSolve(), &CaptureSolveState::captureSolveEditedTextChanged);
    QVERIFY(f.state.captureSolve().setProperty("captureSolveEditedText", "edited"));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(f.state.captureSolve().captureSolveEditedText(), "edited");
    f.ask("And a typed follow-up?");
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }));
    QVERIFY(!f.state.captureSolve().lastAssistViewedScreen()); // that answer did not look at the screen
}

void AppStateTest::failedEndLineStaysWhateverWritesTheStatus_data()
{
    QTest::addColumn<QString>("fault"); // what the disk refuses: "full" (writes), "folder" (its mode), or the
                                        // open of "journal" or a "replacement" snapshot
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("line"); // what the End left on the line, and what it says after the writer
    QTest::addColumn<QString>("after");
    // The expected lines are the coordinator's own constants, one for each kind of cause: no space
    // left, a read-only file system, and a missing permission.
    const QString full = InterviewCoordinator::endFailedWarning;
    const QString readOnly = InterviewCoordinator::endFailedReadOnlyWarning;
    const QString notPermitted = InterviewCoordinator::endFailedNotPermittedWarning;
    QTest::newRow("full disk, a typed answer") << "full" << ENOSPC << "answer" << full << full;
    QTest::newRow("full disk, Capture & Solve given up") << "full" << ENOSPC << "capture" << full << full;
    QTest::newRow("full disk, a refresh") << "full" << ENOSPC << "refresh" << full << full;
    // The export's result is not suppressed; the failure line follows it after a middle dot. The
    // path cannot be known beforehand, so a star marks its place.
    QTest::newRow("full disk, an export")
        << "full" << ENOSPC << "export" << full << "Exported the meeting record (transcript and chat): * · " + full;
    QTest::newRow("read-only folder, a typed answer") << "folder" << EROFS << "answer" << readOnly << readOnly;
    QTest::newRow("folder not writable, a typed answer")
        << "folder" << EACCES << "answer" << notPermitted << notPermitted;
    // The journal is what a live meeting writes first: its refusal says why as the snapshot's does.
    for (const QString &store : {QStringLiteral("journal"), QStringLiteral("replacement")}) {
        // Two refused files with three causes each add six rows. The snapshot is called a
        // replacement in the fault column and a snapshot in the row's name.
        const QByteArray name = store == u"journal" ? "journal" : "snapshot";
        QTest::addRow("%s on a read-only file system", name.constData())
            << store << EROFS << "answer" << readOnly << readOnly;
        QTest::addRow("%s not the user's to write", name.constData())
            << store << EACCES << "answer" << notPermitted << notPermitted;
        QTest::addRow("%s on a full disk", name.constData()) << store << ENOSPC << "answer" << full << full;
    }
}

// An End that could not be saved leaves the meeting open, and the status line says so, with the step its cause
// asks for, whatever writes the line after it, until an End succeeds.
void AppStateTest::failedEndLineStaysWhateverWritesTheStatus()
{
    QFETCH(QString, fault);
    QFETCH(int, cause);
    QFETCH(QString, writer);
    QFETCH(QString, line);
    QFETCH(QString, after);
    StoredMeetingFixture f;
    InterviewCoordinator &interviews = f.interviews;
    ScriptedScreen screen;
    // The picker answers with a cancel, so Capture & Solve comes back to Idle and writes its own
    // status without needing an image.
    screen.picked = RegionSelectionResult::Kind::cancelled;
    screen.install(f.appServices.screen);
    QVERIFY(f.signInReady());
    QVERIFY(startMeetingThroughSetup(interviews, f));
    QVERIFY(f.advanceUntil([&] { return f.state.listening().meetingListening(); }));
    interviews.ingest(QStringLiteral("Tell me about your last project.")); // something to export
    {
        // The faults last as long as this inner block. The one the row names covers both the
        // failing End and the later writer, and it is lifted at the closing brace, so that the
        // second End can succeed.
        std::optional<FullDisk> disk;
        std::optional<RefusedFolders> refused;
        std::optional<RefusedOpens> refusedOpens;
        if (fault == u"full") disk.emplace();
        if (fault == u"folder") refused.emplace(0, cause);
        if (fault == u"journal") refusedOpens.emplace(RefusedOpens::Refused::journal, cause);
        if (fault == u"replacement") refusedOpens.emplace(RefusedOpens::Refused::replacement, cause);
        interviews.end();
        // The End is over and yet the meeting is still active: together the two show an End that
        // failed and left the meeting open.
        QVERIFY(f.advanceUntil([&] { return !interviews.transitioning(); }));
        QVERIFY(interviews.isActive());
        QCOMPARE(f.state.status(), line);

        if (writer == u"answer") {
            f.ask(QStringLiteral("What should I say next?"));
            QVERIFY(f.advanceUntil([&] { return f.state.chat().messageCount() == 2 && !f.state.chat().isLoading(); }));
        } else if (writer == u"capture") {
            f.state.captureSolve().startCaptureSolve();
            QVERIFY(f.advanceUntil([&] {
                return f.state.captureSolve().captureSolvePhase() == CaptureSolveState::CaptureSolvePhase::Idle;
            }));
        } else if (writer == u"refresh") {
            f.state.refreshStatus(); // as a sign-in check or a new account state words it again
        } else {
            f.state.exportMeetingNotes(QStringLiteral("markdown")); // the record, saved to Downloads
            QVERIFY(f.advanceUntil([&] { return f.state.status().startsWith("Exported"); }));
        }
        // "*" stands for the file's path.
        const QString head = after.section(u'*', 0, 0), tail = after.section(u'*', 1);
        const QString shown = f.state.status();
        // With a star in the expected line, the text before it and after it is compared and the
        // path between them is left open. Without one the whole line has to match.
        QVERIFY2(after.contains(u'*') ? shown.startsWith(head) && shown.endsWith(tail) : shown == after,
                 qPrintable(shown));
    }
    // The same call as before, now without a fault. If it fails again, the message shows the
    // storage error, the warning and the status line side by side.
    interviews.end();
    QVERIFY2(f.advanceUntil([&] { return !interviews.isActive() && !interviews.transitioning(); }),
             qPrintable(interviews.storageError() + " | " + interviews.warning() + " | " + f.state.status()));
    QCOMPARE(f.state.status(), QStringLiteral("Ready — Quillet Cloud (cloud). Type below and press Enter."));
}

void AppStateTest::captureDismissedWhileReading()
{
    AnswerFixture f;
    ScriptedScreen screen;
    screen.lines = {"What is a closure?"};
    screen.install(f.appServices.screen);
    bool captured = false;
    // Takes the place of the scripted capture and needs 500 ms of virtual time, which holds the
    // flow in the Reading phase until the test has dismissed it. The flag tells later that the old
    // attempt really ran on to its end.
    f.appServices.screen.captureRegion =
        [&captured,
         &f](QRect, ScreenCaptureService::DisplayGeometry) -> QCoro::Task<std::expected<QImage, ScreenCaptureError>> {
        co_await f.clock.sleep(500);
        captured = true;
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        co_return image;
    };
    QVERIFY(f.signIn());
    f.settings->setRecordingConsentAcknowledged(true);
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil(
        [&] { return f.appServices.interviews.isActive() && !f.appServices.interviews.transitioning(); }));
    f.state.listening().toggleListenMode();
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.transitioning(); }));
    f.cloud.clearRequests();

    f.state.captureSolve().startCaptureSolve();
    QVERIFY(f.advanceUntil(
        [&] { return f.state.captureSolve().captureSolvePhase() == CaptureSolveState::CaptureSolvePhase::Reading; }));
    QCOMPARE(f.state.status(), QString::fromUtf8("Reading your screen…"));
    f.state.captureSolve().captureSolveDismiss();
    QCOMPARE(f.state.status(), "Ready");
    // The dismissal does not stop the capture already running. The test lets it finish and then
    // gives real time for a late result to do damage before it checks that nothing was sent.
    QVERIFY(f.advanceUntil([&] { return captured; }));
    QTest::qWait(50);
    QCOMPARE(f.state.captureSolve().captureSolvePhase(), CaptureSolveState::CaptureSolvePhase::Idle);
    QVERIFY(recordedOf(f, "POST", "/v1/assist").isEmpty()); // the old attempt's result is dropped
}

void AppStateTest::screenContextSwitch_data()
{
    QTest::addColumn<bool>("capturable");
    QTest::addColumn<QString>("status");
    QTest::newRow("X11") << true << "Screen context enabled for meetings.";
    QTest::newRow("Wayland") << false
                             << QString::fromUtf8(
                                    "Screen context is unavailable — Screen capture is not available in a "
                                    "Wayland session: it needs an X11 session.");
}

void AppStateTest::screenContextSwitch()
{
    QFETCH(bool, capturable);
    QFETCH(QString, status);
    AnswerFixture f;
    ScriptedScreen screen;
    // The two rows differ in this alone: whether the screen reports itself unavailable when the
    // switch is turned on.
    if (!capturable) screen.unavailable = ScreenCaptureError{ScreenCaptureError::Kind::permission};
    screen.install(f.appServices.screen);
    QVERIFY(f.signIn());
    f.settings->setUsesScreen(false);
    f.settings->setRecordingConsentAcknowledged(true);
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil(
        [&] { return f.appServices.interviews.isActive() && !f.appServices.interviews.transitioning(); }));
    f.state.toggleUsesScreen();
    QVERIFY(f.settings->usesScreen()); // the choice is kept either way
    QCOMPARE(f.state.status(), status);
    QCOMPARE(f.state.listening().needsScreenRecording(), !capturable);
}

void AppStateTest::savedAnswerKeepsItsContextNote()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    // Tried on an empty chat first: there is no exchange to save, and the status line says what is
    // missing.
    f.state.saveLastExchangeAsOverride(QString());
    QCOMPARE(f.state.status(), "Need a question and answer in chat first.");
    f.ask("What is React?");
    QVERIFY(f.advanceUntil([&] { return !f.state.chat().isLoading(); }));
    f.state.saveLastExchangeAsOverride(QString());
    // Checks just the front of the line, as far as the quoted question goes.
    QVERIFY(f.state.status().startsWith(QString::fromUtf8("Saved custom answer for: \"What is React?")));
    const auto saved = f.appServices.knowledge.overrides();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().triggerQuestion, "What is React?");
    QCOMPARE(saved.first().customAnswer, f.state.chat().messages().last().text);

    // An answer that opens with a context note is saved as it stands, note included.
    const QString noted = "<context_note>From your résumé</context_note>I led the payments team.";
    // Puts an exchange into the chat without asking the service, which gives full control over the
    // answer's text.
    f.state.chat().restoreSession(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                  {ChatMessage{QUuid::createUuid(), ChatMessage::Role::user, "Your last role?"},
                                   ChatMessage{QUuid::createUuid(), ChatMessage::Role::assistant, noted}});
    f.state.saveLastExchangeAsOverride(QString());
    const auto both = f.appServices.knowledge.overrides();
    // Looked up by its question, so the test does not rest on the order in which the saved answers
    // are listed.
    const auto kept =
        std::find_if(both.begin(), both.end(), [](const auto &o) { return o.triggerQuestion == "Your last role?"; });
    QVERIFY(kept != both.end());
    QCOMPARE(kept->customAnswer, noted);
}

void AppStateTest::notesExportWritesADocument()
{
    AnswerFixture f;
    f.environment.apply(); // the Documents and Downloads folders of this test
    QVERIFY(f.signIn());
    f.settings->setRecordingConsentAcknowledged(true);
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil(
        [&] { return f.appServices.interviews.isActive() && !f.appServices.interviews.transitioning(); }));
    // The angle brackets tell the two formats apart: the HTML document must hold them escaped, and
    // the Markdown record must hold them as they were said.
    f.state.questions().handleCommittedTranscriptLine("Remote: Tell me about <yourself>.");
    f.settings->setUseCloudSummaryOnExport(false);
    // Word during a meeting is the notes document, not the Markdown record.
    f.state.exportMeetingNotes("html");
    QVERIFY(f.advanceUntil([&] { return f.state.status().startsWith("Exported document: "); }));
    const QString document = f.state.status().mid(QString("Exported document: ").size());
    // The "html" format gives a file ending in ".doc" in the Quillet folder under Documents. The
    // Markdown record of a live meeting goes to Downloads instead.
    QVERIFY2(document.startsWith(f.environment.documentsDir() + "/Quillet/") && document.endsWith(".doc"),
             qPrintable(document));
    QVERIFY(QString::fromUtf8(readFile(document)).contains("Tell me about &lt;yourself&gt;."));
    // The download notice belongs to the export of the record, so writing the document must leave
    // it empty. The wait after the next export relies on that.
    QVERIFY(f.appServices.interviews.downloadNotice().isEmpty());

    f.state.exportMeetingNotes("markdown"); // a live meeting is downloaded as its record
    QVERIFY(f.advanceUntil([&] { return !f.appServices.interviews.downloadNotice().isEmpty(); }));
    const QString path = f.appServices.interviews.downloadNotice().mid(QString("Saved to ").size());
    QVERIFY2(path.startsWith(f.environment.downloadsDir() + "/") && path.endsWith(".md"), qPrintable(path));
    QCOMPARE(f.state.status(), "Exported the meeting record (transcript and chat): " + path);
    const QString content = QString::fromUtf8(readFile(path));
    QVERIFY(content.contains("## Full transcript"));
    // The bracket before the name closes the time stamp of the line, which is left out of the
    // comparison.
    QVERIFY(content.contains("] Remote: Tell me about <yourself>."));
}

void AppStateTest::liveNotesHooksAndFinishing()
{
    AnswerFixture f;
    f.environment.apply();
    LiveMeetingNotes &notes = *f.state.liveNotes();
    f.settings->setUseCloudAssist(true);
    f.settings->setLiveMeetingNotes(true);
    // Both switches are on at this point and the notes are still off, because nobody is signed in.
    // After the sign-in, the notes switch alone turns them off and on again.
    QVERIFY(!notes.isEnabled()); // signed out
    QVERIFY(f.signIn());
    QVERIFY(notes.isEnabled());
    f.settings->setLiveMeetingNotes(false);
    QVERIFY(!notes.isEnabled());
    f.settings->setLiveMeetingNotes(true);
    f.appServices.modes.setActiveModeId("coding");
    // The provider is called anew each time, so a change of mode shows at once without a new
    // session.
    QCOMPARE(notes.contextProvider(), "Coding");
    f.appServices.modes.setActiveModeId("interview");
    QCOMPARE(notes.contextProvider(), "Interview");

    // Notes of committed lines arrive from the service at the tick.
    notes.beginSession();
    f.state.questions().handleCommittedTranscriptLine("Remote: we will send the pricing deck " + QString(1800, u'.'));
    QVERIFY(f.advanceUntil([&] { return notes.count() == 1; }, 1000));
    const auto sent = f.cloud.requests("POST", "/v1/summary/notes");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().json().toObject().value("context").toString(), "Interview");
    QCOMPARE(notes.notes().first().kind(), MeetingNote::Kind::actionItem);

    // Listening stops: the last lines are sent by the finishing task, which the export would wait for.
    f.state.questions().handleCommittedTranscriptLine("Remote: and we decided to ship on Friday.");
    f.state.finishLiveNotes();
    // finishLiveNotes() starts a task and returns, so this state holds until the task has its
    // notes. The export called next has to wait for it, which the status line shows.
    QVERIFY(f.state.liveNotesFinishing());
    f.settings->setUseCloudSummaryOnExport(false);
    f.state.exportMeetingNotes("markdown"); // waits for the last notes before it reads them
    QCOMPARE(f.state.status(), QString::fromUtf8("Finishing notes\u2026"));
    QVERIFY(f.advanceUntil([&] { return f.state.status().startsWith("Exported Markdown notes: "); }));
    QVERIFY(!f.state.liveNotesFinishing());
    // Two requests in all: one at the tick for the first line, and one from the finishing task for
    // the line that came after it. Each brought one note.
    QCOMPARE(f.cloud.requests("POST", "/v1/summary/notes").size(), 2);
    QCOMPARE(notes.count(), 2);
    const QString exported =
        QString::fromUtf8(readFile(f.state.status().mid(QString("Exported Markdown notes: ").size())));
    QVERIFY(exported.contains("- **Decision:** Remote: and we decided to ship on Friday."));
    // The session was closed by the first call, so a second one must not start another task or
    // send a request.
    f.state.finishLiveNotes(); // no session any more: nothing starts
    QVERIFY(!f.state.liveNotesFinishing());
}

void AppStateTest::endedSessionExportsNotes_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("summaryOn");
    QTest::addColumn<bool>("summaryFails");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("progress");
    // The progress column lists the lines shown before the final one, in order. A failed summary
    // adds a line with its reason, and the export then ends with the wording that does not mention
    // a summary.
    QTest::newRow("html with summary") << "html" << true << false << "Exported document with AI summary: "
                                       << QStringList{QString::fromUtf8("Generating cloud summary\u2026")};
    QTest::newRow("summary fails") << "html" << true << true << "Exported document: "
                                   << QStringList{QString::fromUtf8("Generating cloud summary\u2026"),
                                                  "Cloud summary skipped: Summary model overloaded"};
    QTest::newRow("markdown without summary")
        << "markdown" << false << false << "Exported Markdown notes: " << QStringList();
}

void AppStateTest::endedSessionExportsNotes()
{
    QFETCH(QString, format);
    QFETCH(bool, summaryOn);
    QFETCH(bool, summaryFails);
    QFETCH(QString, status);
    QFETCH(QStringList, progress);
    AnswerFixture f;
    f.environment.apply();
    QVERIFY(f.signIn());
    f.settings->setUseCloudAssist(true);
    f.settings->setUseCloudSummaryOnExport(summaryOn);
    if (summaryFails)
        f.cloud.script({.method = "POST",
                        .path = "/v1/summary",
                        .status = 500,
                        .body = R"({"detail":"Summary model overloaded"})"});
    LiveMeetingNotes &notes = *f.state.liveNotes();
    // Fills the session directly with one transcript line and one note, so neither audio nor the
    // notes service is needed. The line holds characters that HTML has to escape.
    notes.ingest("Remote: we will send the <deck> & more");
    notes.appendNotes({MeetingNote{.text = "Action: send the deck", .at = f.clock.now()}});
    QStringList statuses;
    // Connected just before the export, so the list begins with the export's first line and not
    // with those of the sign-in.
    connect(&f.state, &AppState::statusChanged, &f.state, [&] { statuses << f.state.status(); });

    // No meeting is live: the session's notes go to the Documents folder.
    f.state.exportMeetingNotes(format);
    QVERIFY(f.advanceUntil([&] { return f.state.status().startsWith("Export"); }));
    QVERIFY2(f.state.status().startsWith(status), qPrintable(f.state.status()));
    // The last line is the result, whose path differs from run to run and which is checked above.
    // The ones before it must match exactly, so an extra or missing line fails.
    QCOMPARE(statuses.mid(0, statuses.size() - 1), progress);
    // The status column is the fixed front of the line, so cutting off its length leaves the path.
    const QString path = f.state.status().mid(status.size());
    QVERIFY(path.startsWith(f.environment.documentsDir() + "/Quillet/meeting-"));
    QVERIFY(path.endsWith(format == "html" ? ".doc" : ".md"));
    const QString content = QString::fromUtf8(readFile(path));
    QCOMPARE(content.contains("AI Summary"), summaryOn && !summaryFails);
    QVERIFY(content.contains(format == "html" ? "we will send the &lt;deck&gt; &amp; more"
                                              : "we will send the <deck> & more"));
    // Set in the row with the failed summary too: the notes themselves were written, and that is
    // what counts.
    QVERIFY(notes.exported());
    if (summaryOn) {
        const auto sent = f.cloud.requests("POST", "/v1/summary");
        // One request in the failing row as well: a summary the service refused is not asked for a
        // second time.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json().toObject().value("notes").toArray(), QJsonArray{"Action: send the deck"});
    }
}

void AppStateTest::usageMarksFollowTheFlows()
{
    ListeningFixture f;
    ScriptedScreen screen;
    screen.picked = RegionSelectionResult::Kind::cancelled;
    screen.install(f.appServices.screen);
    QVERIFY(f.signInReady());
    // Reporting is started and its first marks are sent before the records are cleared, so the
    // marks collected below come from the meeting and the capture alone.
    f.appServices.usage.start(f.state.chat().assistClientSessionID(), false);
    QVERIFY(f.advanceUntil([&] { return f.appServices.usage.queue().isEmpty(); }));
    f.cloud.clearRequests();

    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f)); // listening starts a meeting
    QVERIFY(f.advanceUntil([&] { return f.state.listening().meetingListening(); }));
    f.state.listening().toggleListenMode(); // pause
    QVERIFY(
        f.advanceUntil([&] { return f.appServices.interviews.paused() && !f.state.listening().meetingListening(); }));
    f.state.listening().toggleListenMode(); // resume
    QVERIFY(
        f.advanceUntil([&] { return !f.appServices.interviews.paused() && f.state.listening().meetingListening(); }));
    // The picker is cancelled at once, and the mark is expected all the same: it tells that the
    // feature was started, not that it gave a result.
    f.state.captureSolve().startCaptureSolve();
    // Looks at the queue and at the flush, because a batch on its way could otherwise be missed
    // when the records are read.
    QVERIFY(f.advanceUntil([&] {
        return f.state.captureSolve().captureSolvePhase() == CaptureSolveState::CaptureSolvePhase::Idle &&
               f.appServices.usage.queue().isEmpty() && !f.appServices.usage.isFlushing();
    }));

    // What the stand-in received, over however many batches.
    QStringList kinds;
    for (const auto &batch : recordedOf(f, "POST", "/v1/usage/session-marks/batch"))
        for (const QJsonValue &mark : batch.json().toObject().value("marks").toArray())
            kinds << mark.toObject().value("kind").toString();
    // Sorted, so the comparison does not depend on how the marks were ordered or batched. By the
    // events there are eight: a pause at the start, a resume with listen_start, a pause with
    // listen_stop, a second resume with listen_start, and capture_solve. The second listen_start
    // and the matching listen_stop belong to the pause made by hand.
    kinds.sort();
    // The meeting starts from its setup without audio (a pause) and the toggle turns listening on (a resume).
    QCOMPARE(kinds, (QStringList{"capture_solve", "listen_start", "listen_start", "listen_stop", "pause", "pause",
                                 "resume", "resume"}));
}

void AppStateTest::usageSessionEndsCleanlyAtQuit()
{
    AnswerFixture f;
    QVERIFY(f.signIn());
    f.appServices.usage.start(f.state.chat().assistClientSessionID(), false);
    f.appServices.usage.appWillTerminate();
    // Reads the saved entry again on each call. A missing entry gives an empty object whose
    // cleanEnd is undefined, so the comparison with true fails instead of passing by accident.
    const auto alive = [&f] {
        return QJsonDocument::fromJson(f.defaults->dataValue("usage_session_alive_v1").value_or("")).object();
    };
    QCOMPARE(alive().value("cleanEnd"), QJsonValue(true));
    // The event loop runs on briefly after the quit was asked for: a liveness tick or a new chat session then
    // must not mark the run as ended uncleanly.
    f.clock.advance(UsageSessionReporter::livenessIntervalMs);
    f.appServices.usage.sessionChanged(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(alive().value("cleanEnd"), QJsonValue(true));
    // The end mark may still be in the queue or may already have gone out, depending on how far
    // the event loop got. Either is accepted, so the test does not hang on timing.
    const QList<UsageMark> queued = f.appServices.usage.queue();
    QVERIFY(std::any_of(queued.begin(), queued.end(), [](const UsageMark &mark) { return mark.kind == "end"; }) ||
            !f.cloud.requests("POST", "/v1/usage/session-marks/batch").isEmpty());
}

void AppStateTest::usageStartWhileListeningMarksListening()
{
    ListeningFixture f;
    QVERIFY(f.signInReady());
    QVERIFY(startMeetingThroughSetup(f.appServices.interviews, f));
    QVERIFY(f.advanceUntil([&] { return f.state.listening().meetingListening(); }));
    f.state.startUsageReporting(); // a launch that was listening by the time reporting starts
    // Collects from the queue and from the batches already received, since reporting may have sent
    // some of its marks by now.
    QStringList kinds;
    for (const UsageMark &mark : f.appServices.usage.queue())
        kinds << mark.kind;
    for (const auto &batch : recordedOf(f, "POST", "/v1/usage/session-marks/batch"))
        for (const QJsonValue &mark : batch.json().toObject().value("marks").toArray())
            kinds << mark.toObject().value("kind").toString();
    // Listening began before reporting did, so no later change will announce it. The start has to
    // be marked from the state found when reporting begins, and without a stop, because listening
    // goes on.
    QVERIFY(kinds.contains("listen_start"));
    QVERIFY(!kinds.contains("listen_stop"));
}

// Supplies main(), creates the application object that the menu and the screen need, and runs the
// slots. The include after it brings in the meta-object code that moc makes from this source,
// without which a class with Q_OBJECT declared here would not link.
QTEST_MAIN(AppStateTest)
#include "tst_appstate.moc"
