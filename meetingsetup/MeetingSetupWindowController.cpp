/*
 * Shows the setup form in a QML window of its own and keeps that window in step with the
 * coordinator. A setupChanged signal leads to follow(), which creates the window on first need,
 * brings it forward, or hides it. In the other direction, a window closed by the user suspends the
 * setup. The document chooser is a widget dialog attached to the QML window by its native handle.
 */
#include "meetingsetup/MeetingSetupWindowController.h"

#include "interview/InterviewCoordinator.h"
#include "meetingsetup/MeetingSetupFormState.h"
#include "support/Logging.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

MeetingSetupWindowController::MeetingSetupWindowController(InterviewCoordinator &interviews,
                                                           MeetingSetupFormState &form, QObject *parent)
    : QObject(parent)
    , m_interviews(interviews)
    , m_form(form)
    , m_engine(new QQmlEngine(this))
{
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_form.setDocumentPicker(
        [this](const QString &title, const QStringList &filters, std::function<void(const QList<QUrl> &)> completion) {
            return presentDocumentPicker(title, filters, std::move(completion));
        });
    connect(&interviews, &InterviewCoordinator::setupChanged, this, &MeetingSetupWindowController::follow);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_window && m_window->isVisible()) m_form.applicationActivated();
    });
    follow();
}

MeetingSetupWindowController::~MeetingSetupWindowController()
{
    // The dialog and window go first; the engine the window was created from is a child of this
    // object and is destroyed only after this body.
    delete m_picker;
    delete m_window;
}

void MeetingSetupWindowController::ensureWindow()
{
    if (m_window) return;
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Quillet/Meetingsetup/MeetingSetupWindow.qml")));
    QObject *root = component.createWithInitialProperties({{QStringLiteral("form"), QVariant::fromValue(&m_form)}});
    m_window = qobject_cast<QQuickWindow *>(root);
    // Covers both a component that failed to load and a root that is not a window; deleting a null
    // root does nothing. The pointer stays null, so the next follow() tries again.
    if (!m_window) {
        qCCritical(lcOverlay) << "meeting setup window failed to load:" << component.errorString();
        delete root;
        return;
    }
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        // Hiding from follow() and a setup that has already ended are not a close by the user, and
        // must not suspend anything.
        if (visible || m_hiding || !m_interviews.showSetup()) return;
        // Closed by the user: the check stops and what was entered waits as the meeting's draft.
        m_form.closed();
        m_interviews.suspendSetup();
    });
}

void MeetingSetupWindowController::follow()
{
    if (m_interviews.showSetup()) {
        ensureWindow();
        if (!m_window) return;
        if (!m_window->isVisible()) m_window->show();
        m_window->raise();
        m_window->requestActivate();
        return;
    }
    if (!m_window || !m_window->isVisible()) return;
    // Set around the whole teardown because hiding the window runs the visibility handler above
    // before hide() returns.
    m_hiding = true;
    m_form.closed();
    // Rejecting finishes the dialog, so its completion gets an empty list and the form imports
    // nothing.
    if (m_picker) m_picker->reject();
    m_window->hide();
    m_hiding = false;
}

bool MeetingSetupWindowController::presentDocumentPicker(const QString &title, const QStringList &nameFilters,
                                                         std::function<void(const QList<QUrl> &)> completion)
{
    if (!m_window || !m_window->isVisible()) return false;
    delete m_picker;
    // Made without a widget parent, since the form's window is not a widget; the link to it is set
    // through the window handle below.
    m_picker = new QFileDialog(nullptr, title);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->setFileMode(QFileDialog::ExistingFiles);
    m_picker->setNameFilters(nameFilters);
    m_picker->setWindowModality(Qt::WindowModal);
    // Asking for the id forces the native window into being; before that there may be no handle to
    // attach. The transient parent is what window modality blocks, so it is set before the dialog
    // opens.
    m_picker->winId();
    if (QWindow *handle = m_picker->windowHandle()) handle->setTransientParent(m_window);
    QFileDialog *picker = m_picker;
    // The completion is moved into the handler because open() returns at once and the answer comes
    // later. It is called for a cancelled dialog too, with no files.
    connect(picker, &QFileDialog::finished, this, [picker, completion = std::move(completion)](int result) {
        if (completion) completion(result == QDialog::Accepted ? picker->selectedUrls() : QList<QUrl>());
    });
    m_picker->open();
    return true;
}
