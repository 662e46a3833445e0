/*
 * Drives the one QML setup window from the launch decision to its teardown. A launch goes through
 * presentFirstRunIfNeeded() and firstLaunchDecision() to open(), which builds the model and the
 * window and hides the overlay. A close, whether asked for by finish() or by the user, arrives as
 * a close event in eventFilter(), which either refuses it or hands over to handleWillClose().
 * m_window and m_model are set together once loading has worked and cleared together on close. A
 * set m_exitReason lets a close through without asking the model.
 */
#include "permissions/PermissionSetupWindowController.h"

#include "permissions/PermissionDiagnosticsService.h"
#include "permissions/PermissionSetupModel.h"
#include "settings/SettingsStore.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

Q_LOGGING_CATEGORY(lcPermissions, "com.quillet.app.permissions")

const QString PermissionSetupWindowController::windowName = QStringLiteral("quillet-permission-setup");

// Doors holds references to the services, so they must outlive the controller.
PermissionSetupWindowController::PermissionSetupWindowController(Doors doors, QObject *parent)
    : QObject(parent)
    , m_doors(std::move(doors))
{
}

PermissionSetupWindowController::~PermissionSetupWindowController()
{
    // The filter goes first, so no event sent during the window's destruction reaches this object.
    // The window is deleted here because the model and the engine are children of the controller
    // and go later, in the QObject destructor; the window's bindings must not outlast them.
    if (m_window) m_window->removeEventFilter(this);
    delete m_window;
}

QQmlEngine &PermissionSetupWindowController::engine()
{
    // Made with the window: most launches never show it, and an engine costs start-up time and memory.
    if (!m_engine) {
        // Kept after a close, so a later opening reuses it.
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    return *m_engine;
}

bool PermissionSetupWindowController::canClose()
{
    if (!m_model) return false;
    m_model->refresh();
    return m_model->resolution().canLeave;
}

FirstLaunchDecision PermissionSetupWindowController::firstLaunchDecision() const
{
    // These skips need no diagnostics. signedIn must be set, while an empty accountOnboarded
    // counts as an onboarded account.
    if (!m_doors.signedIn()) return FirstLaunchDecision::skip;
    if (m_doors.accountOnboarded && !m_doors.accountOnboarded()) return FirstLaunchDecision::skip;
    if (m_doors.settings.hasCompletedOnboarding()) return FirstLaunchDecision::skip;
    const PermissionsHelper::Diagnostics &diagnostics = m_doors.diagnostics.diagnostics();
    const PermissionSetupInput input =
        PermissionSetupInput::from(diagnostics, PermissionsHelper::isTranslocated(), false, false);
    const PermissionCardState screen =
        PermissionSetupResolver::cardState(PermissionSetupCard::screenAndSystemAudio, input);
    // screenAloneMissing is passed rather than screenMissing: with the sound gone too, the user
    // still has something to fix.
    return PermissionSetupResolver::firstLaunchDecision(
        m_doors.settings.hasCompletedOnboarding(), m_doors.settings.permissionOnboardingCompletedVersion(),
        m_doors.settings.permissionOnboardingSeenVersion(), PermissionSetupResolver::currentPermissionVersion,
        screen.effectiveAvailability, input.accessibilityGranted,
        m_doors.diagnostics.sessionFacts().screenAloneMissing);
}

bool PermissionSetupWindowController::presentFirstRunIfNeeded()
{
    if (m_window) return true;
    if (!m_doors.diagnostics.hasCollected()) {
        // Deciding on nothing known would show the window on a machine where everything works.
        if (!m_waitingForDiagnostics && m_doors.signedIn()) {
            // Keeps repeated calls from stacking up connections while one collection is awaited.
            // While signed out nothing is started, so a call after sign-in has to begin the wait.
            m_waitingForDiagnostics = true;
            connect(
                &m_doors.diagnostics, &PermissionDiagnosticsService::collected, this,
                [this] {
                    m_waitingForDiagnostics = false;
                    if (presentFirstRunIfNeeded()) m_doors.overlay.hide();
                },
                Qt::SingleShotConnection);
            // Comes after the connect, so a signal sent during this call is not lost.
            m_doors.diagnostics.refresh();
        }
        return false;
    }
    switch (firstLaunchDecision()) {
    case FirstLaunchDecision::show:
        m_doors.settings.setPermissionOnboardingSeenVersion(PermissionSetupResolver::currentPermissionVersion);
        open(PermissionSetupPresentation::firstRun, std::nullopt);
        return true;
    case FirstLaunchDecision::markCompleted:
        m_doors.settings.setPermissionOnboardingCompletedVersion(PermissionSetupResolver::currentPermissionVersion);
        return false;
    case FirstLaunchDecision::skip:
        return false;
    }
    return false;
}

void PermissionSetupWindowController::open(PermissionSetupPresentation presentation,
                                           std::optional<PermissionSetupCard> focusCard)
{
    // An open window keeps its own presentation: asking for repair during a first run only moves
    // the selected card and raises the window.
    if (m_window) {
        if (focusCard) m_model->select(focusCard);
        focus();
        return;
    }
    PermissionSetupModel::Doors modelDoors{m_doors.diagnostics,
                                           m_doors.settings,
                                           m_doors.clock,
                                           m_doors.actions,
                                           m_doors.restartShortcutObserver,
                                           [this](PermissionSetupExitReason reason) { finish(reason); }};
    auto *model = new PermissionSetupModel(modelDoors, presentation, focusCard, this);
    QQmlComponent component(&engine(),
                            QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Permissions/PermissionSetupWindow.qml")));
    // The model is set during creation, so the bindings find it when the component completes. Its
    // C++ parent keeps the QML engine from taking ownership.
    QObject *root = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    auto *window = qobject_cast<QQuickWindow *>(root);
    // Covers both a null root and a root that is not a window. No member has changed yet, so
    // isPresented() stays false and a later call can try again.
    if (!window) {
        qCCritical(lcPermissions) << "permission setup window failed to load:" << component.errorString();
        delete root;
        delete model;
        return;
    }
    window->setObjectName(windowName);
    window->setTitle(QStringLiteral("Set up Quillet"));
    window->setMinimumSize(windowSize);
    window->setMaximumSize(windowSize);
    window->resize(windowSize);
    // Centres on the area left free by panels: with 1920 by 1040 free at the origin, the 520 by
    // 700 window lands at (700, 170).
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), windowSize);
        frame.moveCenter(screen->availableGeometry().center());
        window->setPosition(frame.topLeft());
    }
    window->installEventFilter(this);
    m_presentation = presentation;
    m_exitReason.reset();
    m_overlayReleased = false;
    // Must be read before the overlay is hidden, or the close could not tell whether to bring it
    // back.
    m_overlayWasVisible = m_doors.overlay.isVisible && m_doors.overlay.isVisible();
    if (m_doors.overlay.hide) m_doors.overlay.hide();
    m_window = window;
    m_model = model;
    window->show();
    focus();
    model->startObserving();
    emit presentedChanged();
}

void PermissionSetupWindowController::focus()
{
    if (!m_window) return;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void PermissionSetupWindowController::finish(PermissionSetupExitReason reason)
{
    if (!m_model) return;
    m_model->refresh();
    if (!m_model->resolution().canLeave) return;
    // Set before close(), so that eventFilter() accepts the event without a second check.
    m_exitReason = reason;
    m_window->close();
}

void PermissionSetupWindowController::releaseOverlay()
{
    // Besides ending the hiding, the flag makes handleWillClose() bring the overlay back even if
    // it was hidden when the window opened.
    if (m_window) m_overlayReleased = true;
}

void PermissionSetupWindowController::noteAppTermination()
{
    // Has to be set before the quit closes the window; otherwise a setup with something missing
    // would refuse the close event.
    m_exitReason = PermissionSetupExitReason::appTerminated;
}

bool PermissionSetupWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // While something the user can give is missing the close button does nothing (the app can still
        // quit); the first-run window comes back at every bring-to-front until it is given.
        if (!m_exitReason && !canClose()) {
            event->ignore();
            return true;
        }
        // A close by the user that passed the check counts as completed, just like one through
        // finish().
        if (!m_exitReason) m_exitReason = PermissionSetupExitReason::completed;
        handleWillClose();
    }
    return QObject::eventFilter(watched, event);
}

void PermissionSetupWindowController::handleWillClose()
{
    if (m_model) m_model->stopObserving();
    // The state is copied and cleared before anything is called out, because the signals and
    // overlay calls below may ask isPresented() or even open a new window.
    const PermissionSetupPresentation presentation = m_presentation;
    const std::optional<PermissionSetupExitReason> reason = m_exitReason;
    const bool overlayWasVisible = m_overlayWasVisible || m_overlayReleased;
    // Left with only what this session cannot give missing: the overlay says what stays unavailable.
    const bool leftWithoutScreen =
        m_model && reason == PermissionSetupExitReason::completed && !m_model->resolution().isComplete;
    QQuickWindow *window = m_window;
    PermissionSetupModel *model = m_model;
    m_window = nullptr;
    m_model = nullptr;
    m_exitReason.reset();
    m_overlayWasVisible = false;
    m_overlayReleased = false;
    window->removeEventFilter(this);
    // Deleted later because the window is still handling its close event, and the model may be the
    // one that called finish().
    window->deleteLater();
    if (model) model->deleteLater();

    // Recorded before the overlay comes back, which asks again whether the first-run window must show.
    if (reason && PermissionSetupResolver::shouldPersistCompletion(*reason, presentation,
                                                                   PermissionsHelper::isRunningFromDMGOrVolume(),
                                                                   PermissionsHelper::isTranslocated()))
        m_doors.settings.setPermissionOnboardingCompletedVersion(PermissionSetupResolver::currentPermissionVersion);
    emit presentedChanged();

    // After a repair the overlay returns only if it was visible before, was released meanwhile, or
    // has the missing screen to announce.
    if (presentation == PermissionSetupPresentation::firstRun || overlayWasVisible || leftWithoutScreen) {
        if (m_doors.overlay.bringToFront) m_doors.overlay.bringToFront();
    } else if (m_doors.settings.stealthFromScreenShare() && m_doors.overlay.restoreStealthPresence) {
        m_doors.overlay.restoreStealthPresence();
    }
    if (leftWithoutScreen && m_doors.overlay.announce)
        m_doors.overlay.announce(PermissionSetupResolver::screenUnavailableNotice());
    if (presentation == PermissionSetupPresentation::firstRun) emit didDismissFirstRun();
}
