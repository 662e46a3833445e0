#pragma once

#include "records/InterviewRecord.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

// What a meeting asks of the app's live state: listening, the chat it records, the status line, the answer
// mode. The app state implements it, so the meeting flow sits below the app.
class InterviewHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Listening for the meeting is on (read after toggleAudioCapture() to see whether it started).
    virtual bool meetingMode() const = 0;
    // Starts listening (through its consent, permission and health checks) or stops it.
    virtual QCoro::Task<> toggleAudioCapture() = 0;
    // Stops meeting capture and returns when it has stopped.
    virtual QCoro::Task<> finishMeetingCapture() = 0;
    // The recording consent question waits for an answer.
    virtual bool showRecordingConsentAlert() const = 0;
    virtual void cancelInterviewAssist() = 0;
    virtual QString status() const = 0;
    virtual void setStatus(const QString &status) = 0;
    // The app's features are open to the signed-in account.
    virtual bool canUseAppFeatures() const = 0;
    // The chat as the live meeting's record keeps it, and the account the chat belongs to.
    virtual QList<InterviewRecord::Message> recordMessages() const = 0;
    // Entries the chat took back for good (the failure said under an answer, once the answer is mended):
    // the record drops them too.
    virtual QSet<QUuid> withdrawnRecordMessages() const = 0;
    virtual std::optional<QString> chatOwnerID() const = 0;
    // Brings back a stored meeting's chat and client session (a new meeting: an empty chat, a new session).
    virtual void restoreInterview(const InterviewRecord &record) = 0;
    // The meeting ended and the store holds its record whole: the chat kept of it can be given back, as it
    // can be read from there again.
    virtual void endedMeetingStored(const QUuid &recordID) = 0;
    virtual void setSessionElapsedSeconds(int seconds) = 0;
    // Re-evaluates the screen watch after a meeting started or ended.
    virtual void syncScreenWatch() = 0;

    // The answer modes: the active one, whether an id is offered, and the running meeting's mode.
    virtual QString activeModeId() const = 0;
    virtual bool offersMode(const QString &modeID) const = 0;
    virtual std::optional<QString> sessionModeID() const = 0;
    virtual void setSessionModeID(const std::optional<QString> &modeID) = 0;

signals:
    void messagesChanged();
};
