/*
 * Ties the setup form to the overlay that shows it. The coordinator's setupChanged signal leads to
 * follow(), which acts only when the setup starts or stops showing. The form's request for
 * documents comes back through a callback installed here, and is granted only while the setup
 * shows in a visible overlay window.
 */
#include "meetingsetup/MeetingSetupController.h"

#include "interview/InterviewCoordinator.h"
#include "meetingsetup/MeetingSetupFormState.h"

#include <QGuiApplication>
#include <QWindow>

MeetingSetupController::MeetingSetupController(InterviewCoordinator &interviews, MeetingSetupFormState &form,
                                               OverlayWindow overlayWindow, QObject *parent)
    : QObject(parent)
    , m_interviews(interviews)
    , m_form(form)
    , m_overlayWindow(std::move(overlayWindow))
{
    m_form.setDocumentPicker(
        [this](const QString &title, const QStringList &filters, std::function<void(const QList<QUrl> &)> completion) {
            return presentDocumentPicker(title, filters, std::move(completion));
        });
    connect(&interviews, &InterviewCoordinator::setupChanged, this, &MeetingSetupController::follow);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_showing) m_form.applicationActivated();
    });
    // Picks up a setup that was already showing before the signal was connected.
    follow();
}

MeetingSetupController::~MeetingSetupController()
{
    // The callback holds `this`, so it must be taken back before this object goes; the form must
    // still exist at this point.
    m_form.setDocumentPicker({});
}

void MeetingSetupController::follow()
{
    const bool showing = m_interviews.showSetup();
    if (showing == m_showing) return;
    // Stored before the form is closed, so a nested call to follow() sees no change and returns.
    m_showing = showing;
    if (showing) return;
    // Put away (saved, started, cancelled or left with its draft kept): a running check stops and an open
    // chooser goes with the form.
    m_form.closed();
    m_picker.close();
}

bool MeetingSetupController::presentDocumentPicker(const QString &title, const QStringList &nameFilters,
                                                   std::function<void(const QList<QUrl> &)> completion)
{
    QWindow *overlay = m_overlayWindow ? m_overlayWindow() : nullptr;
    // A false result makes the form show its message instead of waiting for files.
    if (!m_showing || !overlay || !overlay->isVisible()) return false;
    m_picker.open(overlay, title, nameFilters, std::move(completion));
    return true;
}
