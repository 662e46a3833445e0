#pragma once

#include "records/InterviewRecord.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

// What a meeting asks of the app's live state: listening, the chat it records, the status line. The app
// state implements it, so the meeting flow sits below the app.
class InterviewHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool meetingMode() const = 0;
    virtual QCoro::Task<> toggleAudioCapture() = 0;
    virtual void cancelInterviewAssist() = 0;
    virtual void setStatus(const QString &status) = 0;
    virtual QList<InterviewRecord::Message> recordMessages() const = 0;

signals:
    void messagesChanged();
};
