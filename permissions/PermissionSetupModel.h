#pragma once

#include "permissions/PermissionActions.h"
#include "permissions/PermissionCardModel.h"
#include "permissions/PermissionSetupResolver.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Clock;
class ClockTimer;
class PermissionDiagnosticsService;
class SettingsStore;

// The live state behind one setup window: the resolver's input, kept current by a poll every second and
// whenever the app becomes active, and the primary button's action. Every card state, focus and label
// comes from the resolver; polls only ask the diagnostics service for a background refresh.
class PermissionSetupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the permission setup window")
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString subheading READ subheading NOTIFY resolutionChanged)
    Q_PROPERTY(PermissionCardModel *screenCard READ screenCard CONSTANT)
    Q_PROPERTY(PermissionCardModel *accessibilityCard READ accessibilityCard CONSTANT)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY resolutionChanged)
    Q_PROPERTY(QString primaryHint READ primaryHint NOTIFY resolutionChanged)
    Q_PROPERTY(bool isComplete READ isComplete NOTIFY resolutionChanged)
    Q_PROPERTY(bool offersLeave READ offersLeave NOTIFY resolutionChanged)
    Q_PROPERTY(QString leaveLabel READ leaveLabel CONSTANT)
    Q_PROPERTY(QString actionProblem READ actionProblem NOTIFY actionProblemChanged)
    Q_PROPERTY(bool isRequesting READ isRequesting NOTIFY isRequestingChanged)
    Q_PROPERTY(bool showsFootnote READ showsFootnote CONSTANT)
    Q_PROPERTY(QString footnote READ footnote CONSTANT)
public:
    static constexpr qint64 pollIntervalMs = 1000;
    static constexpr qint64 requestLockMs = 1000;

    struct Doors {
        PermissionDiagnosticsService &diagnostics;
        SettingsStore &settings;
        Clock &clock;
        PermissionActions &actions;
        std::function<bool()> restartShortcutObserver; // true when the system-wide observer now runs
        std::function<void(PermissionSetupExitReason)> finish;
    };

    PermissionSetupModel(Doors doors, PermissionSetupPresentation presentation,
                         std::optional<PermissionSetupCard> focus, QObject *parent = nullptr);
    ~PermissionSetupModel() override;

    PermissionSetupPresentation presentation() const { return m_presentation; }
    const PermissionSetupInput &input() const { return m_input; }
    PermissionSetupResolution resolution() const;
    bool requestShown(PermissionSetupCard card) const;
    bool isObserving() const;
    // What this session limits, as of the diagnostics last taken.
    const PermissionSessionFacts &sessionFacts() const { return m_session; }

    void startObserving();
    void stopObserving();
    // Asks for fresh diagnostics and takes the cached ones at once; the fresh ones follow when collected.
    void refresh();
    void perform(PermissionSetupAction action);
    void select(std::optional<PermissionSetupCard> card);

    QString heading() const { return QStringLiteral("Set up Quillet"); }
    QString subheading() const { return PermissionSetupResolver::subheading(resolution(), sessionFacts()); }
    PermissionCardModel *screenCard() const { return m_screenCard; }
    PermissionCardModel *accessibilityCard() const { return m_accessibilityCard; }
    QString primaryLabel() const { return resolution().primaryLabel; }
    QString primaryHint() const { return PermissionSetupResolver::accessibilityHint(resolution().primary); }
    bool isComplete() const { return resolution().isComplete; }
    // Only what this session cannot give is missing: the window offers to go on without it.
    bool offersLeave() const
    {
        const PermissionSetupResolution resolved = resolution();
        return resolved.canLeave && !resolved.isComplete;
    }
    QString leaveLabel() const { return PermissionSetupResolver::leaveLabel(); }
    // Why the last action opened nothing, with the address to open by hand; empty otherwise.
    QString actionProblem() const { return m_actionProblem; }
    bool isRequesting() const { return m_isRequesting; }
    bool showsFootnote() const { return m_presentation == PermissionSetupPresentation::firstRun; }
    QString footnote() const { return QStringLiteral("Change these any time in Settings → Privacy & Permissions."); }

    Q_INVOKABLE void performPrimary() { perform(resolution().primary); }
    // Leaves the setup when nothing the user can still give is missing.
    Q_INVOKABLE void leave();
    Q_INVOKABLE void selectCard(const QString &cardId) { select(PermissionSetupCards::fromId(cardId)); }

signals:
    void resolutionChanged();
    void isRequestingChanged();
    void actionProblemChanged();

private:
    void takeDiagnostics();
    PermissionActionDone reporter(); // an action's outcome, heard while this model lives
    void report(const PermissionActionResult &result);
    void publish(const PermissionSetupInput &input);
    void updateCards();
    void lockRequests();
    void setRequesting(bool requesting);

    Doors m_doors;
    PermissionSetupPresentation m_presentation;
    PermissionSetupInput m_input;
    PermissionSessionFacts m_session;
    bool m_isRequesting = false;
    QString m_actionProblem;
    ClockTimer *m_poll = nullptr;
    QMetaObject::Connection m_activation;
    PermissionCardModel *m_screenCard = nullptr;
    PermissionCardModel *m_accessibilityCard = nullptr;
};
