#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class InterviewCoordinator;

// The readiness checklist as the coordinator's last check left it: the audio row, the line on what was
// heard, and the failure text. It only reads; its hosts start and cancel the check.
class ReadinessRowsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the setup form")
    Q_PROPERTY(bool showsAudioRow READ showsAudioRow NOTIFY changed)
    Q_PROPERTY(RowState audioState READ audioState NOTIFY changed)
    Q_PROPERTY(QString audioStatus READ audioStatus NOTIFY changed)
    Q_PROPERTY(QString audioAccessibleValue READ audioAccessibleValue NOTIFY changed)
    Q_PROPERTY(QString detectionLine READ detectionLine NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    enum class RowState { Checking, Passed, Waiting };
    Q_ENUM(RowState)

    explicit ReadinessRowsState(InterviewCoordinator &interviews, QObject *parent = nullptr);

    bool showsAudioRow() const;
    RowState audioState() const;
    QString audioStatus() const;
    QString audioAccessibleValue() const;
    QString detectionLine() const;
    QString errorText() const;

signals:
    void changed();

private:
    InterviewCoordinator &m_interviews;
};
