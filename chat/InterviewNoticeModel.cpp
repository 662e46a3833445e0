/*
 * Turns the interview coordinator's state into one notice and one confirmation flag for the view.
 * Both setters and the watched signals end in update, which reads everything afresh, compares it
 * with what is held and emits changed only for a difference. The notice getters read just the held
 * values, so the view sees nothing new until update has run.
 */
#include "chat/InterviewNoticeModel.h"

#include "chat/ChatRules.h"

namespace {

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Two absent notices count as the same. A field added to the notice has to be compared here too,
// or update would drop a change in that field alone.
bool sameNotice(const std::optional<StatusBannerRules::InterviewNotice> &a,
                const std::optional<StatusBannerRules::InterviewNotice> &b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->line == b->line && a->tone == b->tone && a->offersEnd == b->offersEnd);
}

} // namespace

InterviewNoticeModel::InterviewNoticeModel(QObject *parent)
    : QObject(parent)
{
}

void InterviewNoticeModel::setInterview(InterviewCoordinator *interview)
{
    if (m_interview == interview) return;
    // Drops every connection from the old coordinator, destroyed included; otherwise it would go
    // on calling update after being replaced.
    if (m_interview) disconnect(m_interview, nullptr, this, nullptr);
    m_interview = interview;
    if (interview) {
        // Every property the notice reads, with the signal it changes on (the silence warning and the end
        // suggestion change on promptChanged).
        for (const auto signal : {&InterviewCoordinator::currentChanged, &InterviewCoordinator::warningChanged,
                                  &InterviewCoordinator::storageErrorChanged, &InterviewCoordinator::promptChanged,
                                  &InterviewCoordinator::showEndConfirmationChanged})
            connect(interview, signal, this, &InterviewNoticeModel::update);
        // Queued, so update runs from the event loop once the coordinator is gone and the QPointer
        // reads null; the notice and the confirmation then clear.
        connect(interview, &QObject::destroyed, this, &InterviewNoticeModel::update, Qt::QueuedConnection);
    }
    emit interviewChanged();
    update();
}

void InterviewNoticeModel::setSaidElsewhere(const QStringList &said)
{
    if (m_saidElsewhere == said) return;
    m_saidElsewhere = said;
    emit saidElsewhereChanged();
    update();
}

QColor InterviewNoticeModel::lineColor() const
{
    const bool red = m_notice && m_notice->tone == StatusBannerRules::InterviewNotice::Tone::red;
    // Orange also covers the case of no notice at all.
    return ChatRules::accentColor(red ? QStringLiteral("red") : QStringLiteral("orange"));
}

void InterviewNoticeModel::update()
{
    std::optional<StatusBannerRules::InterviewNotice> notice;
    if (m_interview)
        notice = StatusBannerRules::interviewNotice({m_interview->isActive(),
                                                     nonEmpty(m_interview->storageErrorWithoutRecovery()),
                                                     nonEmpty(m_interview->warning()), m_interview->silenceWarning(),
                                                     m_interview->suggestEnd(), m_saidElsewhere});
    const bool confirming = m_interview && m_interview->showEndConfirmation();
    // The confirmation is not part of the notice, so it is compared by itself.
    if (sameNotice(notice, m_notice) && confirming == m_showEndConfirmation) return;
    m_notice = std::move(notice);
    m_showEndConfirmation = confirming;
    emit changed();
}
