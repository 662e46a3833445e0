#pragma once

#include "AccountFixture.h"
#include "MeetingStart.h"

#include "interview/InterviewCoordinator.h"
#include "interview/InterviewHost.h"
#include "interview/MeetingDocumentImport.h"
#include "interview/MeetingEnvironment.h"
#include "interview/TestSoundPlayer.h"
#include "records/InterviewFileStore.h"
#include "records/InterviewRepository.h"

#include <QCoroSignal>
#include <QTemporaryDir>

// The central state as a meeting sees it: listening starts unless told to refuse, the chat is a list the
// test sets.
class FakeHost final : public InterviewHost {
public:
    bool listening = false;
    bool refuseListening = false;
    bool consentQuestion = false;
    QString statusLine;
    bool features = true;
    QList<InterviewRecord::Message> chat;
    std::optional<QString> chatOwner;
    std::optional<InterviewRecord> restored;
    int restoreCount = 0;
    std::optional<QUuid> storedEnd; // the meeting whose chat the app may give back
    int elapsedSeconds = -1;
    std::optional<QString> sessionMode;
    QPointer<InterviewCoordinator> interviews; // told when the capture begins, as the central state tells it

    bool meetingMode() const override { return listening; }
    QCoro::Task<> toggleAudioCapture() override
    {
        if (listening)
            listening = false;
        else if (consentQuestion)
            statusLine = QStringLiteral("Confirm recording consent to start listening.");
        else if (refuseListening)
            statusLine = QStringLiteral("Live transcription isn't available right now.");
        else {
            listening = true;
            if (interviews) interviews->listeningBegan();
        }
        co_return;
    }
    std::function<void()> deliveredOnStop; // queued by the capture's stop, as its last committed line is
    QCoro::Task<> finishMeetingCapture() override
    {
        listening = false;
        if (deliveredOnStop) QMetaObject::invokeMethod(this, deliveredOnStop, Qt::QueuedConnection);
        co_return;
    }
    bool showRecordingConsentAlert() const override { return consentQuestion; }
    void cancelInterviewAssist() override {}
    QString status() const override { return statusLine; }
    void setStatus(const QString &status) override { statusLine = status; }
    bool canUseAppFeatures() const override { return features; }
    QList<InterviewRecord::Message> recordMessages() const override { return chat; }
    QSet<QUuid> withdrawnRecordMessages() const override { return {}; }
    std::optional<QString> chatOwnerID() const override { return chatOwner; }
    void restoreInterview(const InterviewRecord &record) override
    {
        restored = record;
        ++restoreCount;
        chat = record.messages;
        chatOwner = record.ownerID;
    }
    void endedMeetingStored(const QUuid &recordID) override { storedEnd = recordID; }
    void setSessionElapsedSeconds(int seconds) override { elapsedSeconds = seconds; }
    void syncScreenWatch() override {}
    QString activeModeId() const override { return QStringLiteral("coding"); }
    bool offersMode(const QString &modeID) const override
    {
        return QStringList{"interview", "coding", "team_meet"}.contains(modeID);
    }
    std::optional<QString> sessionModeID() const override { return sessionMode; }
    void setSessionModeID(const std::optional<QString> &modeID) override { sessionMode = modeID; }

    void say(const QString &text, bool user = true)
    {
        chat.append({QUuid::createUuid(),
                     user ? InterviewRecord::Message::userRole : InterviewRecord::Message::assistantRole, text,
                     std::nullopt, std::nullopt});
        emit messagesChanged();
    }
};

class FakeEnvironment final : public MeetingEnvironment {
public:
    QList<bool> holds;
    int handled = 0;
    void holdSleep(bool hold) override { holds.append(hold); }
    void sleepHandled() override { ++handled; }
    void sleep() { emit aboutToSleep(); }
    void quit(const QString &name) { emit meetingApplicationQuit(name); }
};

// A capture that delivers the buffers it is given as soon as it starts.
class ScriptedCapture final : public SystemAudioCapturing {
public:
    QList<float> levels; // one buffer of this constant amplitude per entry
    std::optional<QString> startError;
    QString output; // the output it says it records
    int stops = 0;
    QString outputName() const override { return output; }
    QCoro::Task<std::expected<void, CaptureError>> start(PCMHandler onPCM) override
    {
        if (startError) co_return std::unexpected(CaptureError{*startError});
        for (const float amplitude : std::as_const(levels)) {
            PCMBuffer buffer{48'000, 1, PCMBuffer::SampleType::float32, {}};
            QList<float> samples(480, amplitude);
            buffer.data = QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * 4);
            onPCM(buffer);
        }
        co_return {};
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        co_return;
    }
};

// A test sound that notes the outputs it was played on.
class NotedTestSound final : public TestSoundPlayer {
public:
    QStringList outputs;
    std::optional<QString> play(const QString &output) override
    {
        outputs.append(output);
        return std::nullopt;
    }
};

// The document import as the test scripts it; it finishes when `finish` is called.
class ScriptedImport final : public QObject, public MeetingDocumentImport {
    Q_OBJECT
public:
    std::expected<QList<MeetingDocument>, QString> result = QList<MeetingDocument>{};
    QCoro::Task<std::expected<QList<MeetingDocument>, QString>> importFiles(QList<MeetingDocument>,
                                                                            QList<QUrl>) override
    {
        co_await qCoro(this, &ScriptedImport::finished);
        co_return result;
    }
    void finish() { emit finished(); }
signals:
    void finished();
};

// A coordinator over a real store in a temporary folder, bound to a fake host, on the fixture's virtual clock.
struct MeetingFixture {
    AccountFixture account;
    QTemporaryDir folder;
    QString storeFolder = folder.filePath(QStringLiteral("Interviews"));
    QByteArray key = QByteArray(32, 'k');
    FakeHost host;
    FakeEnvironment environment;
    std::unique_ptr<InterviewCoordinator> coordinator =
        std::make_unique<InterviewCoordinator>(*account.auth, account.clock);
    InterviewCoordinator &interviews = *coordinator; // a test may end it early (the app quitting) with reset()

    explicit MeetingFixture(bool store = true)
    {
        if (store)
            interviews.setStoreOpener([this] { return std::make_unique<InterviewRepository>(storeFolder, key); });
        interviews.setEnvironment(&environment);
        host.interviews = &interviews;
        interviews.configure(host);
    }
    InterviewFileStore files() const { return InterviewFileStore(storeFolder, key); }
    // Writes a record (or a profile) straight into the store, as an earlier run left it.
    bool store(const InterviewRecord &record) { return files().save(record).has_value(); }
    bool storeProfile(const InterviewSetup &profile, const QString &owner)
    {
        return files().saveProfile(profile, owner).has_value();
    }
    // Signs in and waits until the account's meetings are loaded.
    bool signIn()
    {
        host.chatOwner = account.account->userID;
        return account.signIn() && account.advanceUntil([this] { return interviews.loaded(); });
    }
    bool settle(const std::function<bool()> &condition) { return account.advanceUntil(condition, 100); }
    bool idle()
    {
        return settle([this] { return !interviews.transitioning() && !interviews.hasUnsavedMeetings(); });
    }
    // A meeting started through the setup sheet, listening unless told not to (its record then has no
    // journal yet: one save only).
    bool startMeeting(bool listen = true)
    {
        const auto until = [this](const std::function<bool()> &done) { return settle(done); };
        return startMeetingThroughSetup(interviews, until, listen) && idle();
    }
};
