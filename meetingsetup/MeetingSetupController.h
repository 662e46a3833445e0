#pragma once

#include "overlay/DocumentPicker.h"

#include <QObject>

#include <functional>

class InterviewCoordinator;
class MeetingSetupFormState;
class QWindow;

// What the setup form shown in the overlay's meetings workspace needs beyond its state: the document
// chooser, attached to the overlay's window; the check stopping when the setup stops showing; and the
// readiness re-check when the app comes back to the front while the setup shows.
class MeetingSetupController : public QObject {
    Q_OBJECT
public:
    // The window that shows the form (the overlay's), or none while there is none.
    using OverlayWindow = std::function<QWindow *()>;

    MeetingSetupController(InterviewCoordinator &interviews, MeetingSetupFormState &form, OverlayWindow overlayWindow,
                           QObject *parent = nullptr);
    ~MeetingSetupController() override;

    QFileDialog *documentPicker() const { return m_picker.dialog(); }

private:
    void follow();
    bool presentDocumentPicker(const QString &title, const QStringList &nameFilters,
                               std::function<void(const QList<QUrl> &)> completion);

    InterviewCoordinator &m_interviews;
    MeetingSetupFormState &m_form;
    OverlayWindow m_overlayWindow;
    DocumentPicker m_picker;
    bool m_showing = false;
};
