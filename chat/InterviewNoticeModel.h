#pragma once

#include "chat/StatusBanner.h"
#include "interview/InterviewCoordinator.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The live meeting's notice row (a storage error, a warning or the silence warning, and the offer to end
// the meeting) and whether its end is being confirmed. Read from the interview coordinator; without one
// there is nothing to show.
class InterviewNoticeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InterviewCoordinator *interview READ interview WRITE setInterview NOTIFY interviewChanged)
    // What the banner on screen says: the notice does not say it again.
    Q_PROPERTY(QStringList saidElsewhere READ saidElsewhere WRITE setSaidElsewhere NOTIFY saidElsewhereChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QColor lineColor READ lineColor NOTIFY changed)
    Q_PROPERTY(bool offersEnd READ offersEnd NOTIFY changed)
    // "End meeting?" is being asked.
    Q_PROPERTY(bool showEndConfirmation READ showEndConfirmation NOTIFY changed)
public:
    explicit InterviewNoticeModel(QObject *parent = nullptr);

    InterviewCoordinator *interview() const { return m_interview; }
    void setInterview(InterviewCoordinator *interview);
    QStringList saidElsewhere() const { return m_saidElsewhere; }
    void setSaidElsewhere(const QStringList &said);

    bool shown() const { return m_notice.has_value(); }
    QString line() const { return m_notice ? m_notice->line.value_or(QString()) : QString(); }
    QColor lineColor() const;
    bool offersEnd() const { return m_notice && m_notice->offersEnd; }
    bool showEndConfirmation() const { return m_showEndConfirmation; }

signals:
    void interviewChanged();
    void saidElsewhereChanged();
    void changed();

private:
    void update();

    QPointer<InterviewCoordinator> m_interview;
    QStringList m_saidElsewhere;
    std::optional<StatusBannerRules::InterviewNotice> m_notice;
    bool m_showEndConfirmation = false;
};
