#pragma once

#include "interview/InterviewCoordinator.h"
#include "overlay/OverlayNavigation.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The New meeting control's menu and what its entries do: open the setup for a meeting to start now or
// to schedule, or open the meetings workspace.
class NewMeetingActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InterviewCoordinator *interview READ interview WRITE setInterview NOTIFY interviewChanged)
    Q_PROPERTY(OverlayNavigation *navigation MEMBER m_navigation NOTIFY interviewChanged)
    Q_PROPERTY(bool showsScheduledMeetings MEMBER m_showsScheduledMeetings NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(qreal menuHeight READ menuHeight NOTIFY itemsChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
public:
    using QObject::QObject;

    InterviewCoordinator *interview() const { return m_interview; }
    void setInterview(InterviewCoordinator *interview);
    QVariantList items() const;
    qreal menuHeight() const;
    bool available() const;

    Q_INVOKABLE void choose(const QString &id);

signals:
    void interviewChanged();
    void itemsChanged();
    void availableChanged();

private:
    QPointer<InterviewCoordinator> m_interview;
    QPointer<OverlayNavigation> m_navigation;
    bool m_showsScheduledMeetings = false;
};
