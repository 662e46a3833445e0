#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

class InterviewCoordinator;
class MeetingSetupFormState;
class QQmlEngine;

// The meeting setup window: shown while the coordinator presents a setup, put away when it closes it.
// Closing the window keeps what was entered as the meeting's draft. Its document chooser is attached to it.
class MeetingSetupWindowController : public QObject {
    Q_OBJECT
public:
    MeetingSetupWindowController(InterviewCoordinator &interviews, MeetingSetupFormState &form,
                                 QObject *parent = nullptr);
    ~MeetingSetupWindowController() override;

    QQuickWindow *window() const { return m_window; }
    QFileDialog *documentPicker() const { return m_picker; }

private:
    void follow();
    void ensureWindow();
    bool presentDocumentPicker(const QString &title, const QStringList &nameFilters,
                               std::function<void(const QList<QUrl> &)> completion);

    InterviewCoordinator &m_interviews;
    MeetingSetupFormState &m_form;
    QQmlEngine *m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<QFileDialog> m_picker;
    bool m_hiding = false;
};
