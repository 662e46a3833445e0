#pragma once

#include "app/AppServices.h"
#include "screen/RegionSelection.h"
#include "screen/ScreenCaptureService.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class AppState;
class ChatSession;
class ListeningState;

// Capture & Solve: the user drags over part of the screen and gets an answer about it.
class CaptureSolveState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("CaptureSolveState is owned by the app state")
    Q_PROPERTY(CaptureSolvePhase captureSolvePhase READ captureSolvePhase NOTIFY captureSolvePhaseChanged)
    Q_PROPERTY(QString captureSolveError READ captureSolveErrorText NOTIFY captureSolveErrorChanged)
    Q_PROPERTY(QString captureSolveEditedText READ captureSolveEditedText WRITE setCaptureSolveEditedText NOTIFY
                   captureSolveEditedTextChanged)
    Q_PROPERTY(bool isCapturingScreen READ isCapturingScreen NOTIFY isCapturingScreenChanged)
    Q_PROPERTY(bool lastAssistViewedScreen READ lastAssistViewedScreen NOTIFY lastAssistViewedScreenChanged)
public:
    enum class CaptureSolvePhase { Idle, Capturing, Reading, Detected, Empty, Solving };
    Q_ENUM(CaptureSolvePhase)

    // What the status line says while the picker is open, and while the chosen region is read.
    static inline const QString &pickingStatus = RegionSelection::hint;
    static inline const QString readingStatus = QStringLiteral("Reading your screen…");

    // The siblings are members of the same app state: they are only stored here, not used, while it is built.
    CaptureSolveState(AppState &app, AppServices services, ChatSession &chat, ListeningState &listening);

    CaptureSolvePhase captureSolvePhase() const { return m_captureSolvePhase; }
    // The phase's name as the log writes it.
    static QByteArray phaseName(CaptureSolvePhase phase);
    QString captureSolveErrorText() const { return m_captureSolveError.value_or(QString()); }
    QString captureSolveEditedText() const { return m_captureSolveEditedText; }
    void setCaptureSolveEditedText(const QString &text);
    bool isCapturingScreen() const { return m_isCapturingScreen; }
    void setCapturingScreen(bool capturing);
    bool lastAssistViewedScreen() const { return m_lastAssistViewedScreen; }
    void setLastAssistViewedScreen(bool viewed);

    // The views' actions start a flow and return at once; C++ callers that must wait await the flow.
    Q_INVOKABLE void startCaptureSolve() { startCaptureSolveFlow(); }
    QCoro::Task<> startCaptureSolveFlow();
    Q_INVOKABLE void captureSolveDismiss();

signals:
    void captureSolvePhaseChanged();
    void captureSolveErrorChanged();
    void captureSolveEditedTextChanged();
    void isCapturingScreenChanged();
    void lastAssistViewedScreenChanged();

private:
    QCoro::Task<> solveSelectedRegion(QRect rect, ScreenCaptureService::DisplayGeometry display, QUuid generation);
    void setCaptureSolvePhase(CaptureSolvePhase phase);
    void setCaptureSolveError(const std::optional<QString> &error);
    QString idleStatus() const;

    AppState &m_app;
    AppServices m_services;
    ChatSession &m_chat;
    ListeningState &m_listening;
    CaptureSolvePhase m_captureSolvePhase = CaptureSolvePhase::Idle;
    std::optional<QString> m_captureSolveError;
    QString m_captureSolveEditedText;
    QUuid m_captureSolveGeneration = QUuid::createUuid();
    bool m_isCapturingScreen = false;
    bool m_lastAssistViewedScreen = false;
};
