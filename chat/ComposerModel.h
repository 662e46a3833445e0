#pragma once

#include "app/CaptureSolveState.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The typed-question composer as the view shows it: the placeholder and when a question may be sent.
// The view binds the state's facts.
class ComposerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString input MEMBER m_input NOTIFY inputsChanged)
    Q_PROPERTY(CaptureSolveState::CaptureSolvePhase capturePhase MEMBER m_capturePhase NOTIFY inputsChanged)
    Q_PROPERTY(QString captureError MEMBER m_captureError NOTIFY inputsChanged)
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY inputsChanged)
    Q_PROPERTY(bool isCapturingScreen MEMBER m_isCapturingScreen NOTIFY inputsChanged)
    Q_PROPERTY(bool hasMessages MEMBER m_hasMessages NOTIFY inputsChanged)
    Q_PROPERTY(bool overlayCollapsed MEMBER m_overlayCollapsed NOTIFY inputsChanged)

    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    // A screen capture in progress blocks the submission, not the button.
    Q_PROPERTY(bool submitAllowed READ submitAllowed NOTIFY changed)
public:
    explicit ComposerModel(QObject *parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    bool sendEnabled() const { return m_sendEnabled; }
    bool submitAllowed() const { return m_submitAllowed; }

signals:
    void inputsChanged();
    void changed();

private:
    void update();

    QString m_input;
    CaptureSolveState::CaptureSolvePhase m_capturePhase = CaptureSolveState::CaptureSolvePhase::Idle;
    QString m_captureError;
    bool m_isLoading = false;
    bool m_isCapturingScreen = false;
    bool m_hasMessages = false;
    bool m_overlayCollapsed = false;

    QString m_placeholder;
    bool m_sendEnabled = false;
    bool m_submitAllowed = false;
};
