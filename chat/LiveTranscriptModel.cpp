/*
 * Mirrors the texts of the current meeting's transcript as list rows. Two coordinator signals and
 * a change of coordinator lead to sync, which compares the held texts with the record and then
 * does nothing, appends rows or resets the list. The held lines change only there, between the
 * begin and end calls that Qt views rely on.
 */
#include "chat/LiveTranscriptModel.h"

void LiveTranscriptModel::setInterview(InterviewCoordinator *interview)
{
    if (interview == m_interview) return;
    if (m_interview) disconnect(m_interview, nullptr, this, nullptr);
    m_interview = interview;
    if (m_interview) {
        connect(m_interview, &InterviewCoordinator::liveTranscriptChanged, this, &LiveTranscriptModel::sync);
        connect(m_interview, &InterviewCoordinator::currentChanged, this, &LiveTranscriptModel::sync);
    }
    emit interviewChanged();
    sync();
}

void LiveTranscriptModel::sync()
{
    static const QList<InterviewRecord::TranscriptLine> none;
    const QList<InterviewRecord::TranscriptLine> &lines =
        m_interview && m_interview->current() ? m_interview->current()->transcript : none;
    // Both are taken before the held lines change, as the signals at the end compare against them.
    const qsizetype held = m_lines.size();
    const QVariant lastBefore = lastLine();
    // While a meeting runs its lines only grow at the end: the first and the last held line tell that
    // the record is the one shown. Anything else (another meeting, none) is shown afresh.
    const bool grows = held == 0 || (lines.size() >= held && lines.first().text == m_lines.first() &&
                                     lines.at(held - 1).text == m_lines.last());
    // Nothing held counts as growing, which also keeps first() and last() off an empty list. Fewer
    // lines than held leads to a reset.
    if (!grows) {
        beginResetModel();
        m_lines.clear();
        for (const InterviewRecord::TranscriptLine &line : lines)
            m_lines.append(line.text);
        endResetModel();
    } else if (lines.size() > held) {
        // Both ends are inclusive: 3 lines held and 5 in the record insert rows 3 to 4.
        beginInsertRows({}, int(held), int(lines.size() - 1));
        for (qsizetype i = held; i < lines.size(); ++i)
            m_lines.append(lines.at(i).text);
        endInsertRows();
    }
    // A reset to a meeting with as many lines leaves the count as it was, so only a real
    // difference is announced.
    if (m_lines.size() != held) emit countChanged();
    if (lastLine() != lastBefore) emit lastLineChanged();
}

int LiveTranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LiveTranscriptModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    return role == LineRole ? QVariant(m_lines.at(index.row())) : QVariant();
}

QHash<int, QByteArray> LiveTranscriptModel::roleNames() const
{
    return {{LineRole, "line"}};
}
