#include "records/LiveMeetingNotes.h"

int LiveMeetingNotes::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LiveMeetingNotes::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count()) return {};
    const MeetingNote &note = m_notes.at(index.row());
    switch (role) {
    case IdRole:
        return note.id.toString(QUuid::WithoutBraces);
    case TextRole:
        return note.text;
    case BodyRole:
        return note.body();
    case KindRole:
        return int(note.kind());
    case TimeLabelRole:
        return note.timeLabel();
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveMeetingNotes::roleNames() const
{
    return {
        {IdRole, "noteId"}, {TextRole, "text"}, {BodyRole, "body"}, {KindRole, "kind"}, {TimeLabelRole, "timeLabel"}};
}

QString LiveMeetingNotes::markdownBullets() const
{
    QStringList lines;
    for (const MeetingNote &note : m_notes)
        lines << note.markdownLine();
    return lines.join(u'\n');
}

void LiveMeetingNotes::removeNote(const MeetingNote &note)
{
    removeNote(note.id.toString(QUuid::WithoutBraces));
}

void LiveMeetingNotes::removeNote(const QString &id)
{
    const bool before = hasContent();
    bool removed = false;
    for (int row = count() - 1; row >= 0; --row) {
        if (m_notes.at(row).id.toString(QUuid::WithoutBraces) != id) continue;
        beginRemoveRows({}, row, row);
        m_notes.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    if (!removed) return;
    emit notesChanged();
    updateHasContent(before);
}

void LiveMeetingNotes::appendNotes(const QList<MeetingNote> &notes)
{
    if (notes.isEmpty()) return;
    const bool before = hasContent();
    beginInsertRows({}, count(), count() + int(notes.size()) - 1);
    m_notes.append(notes);
    endInsertRows();
    emit notesChanged();
    updateHasContent(before);
}

void LiveMeetingNotes::setGenerating(bool generating)
{
    if (std::exchange(m_isGenerating, generating) != generating) emit isGeneratingChanged();
}

void LiveMeetingNotes::setLastError(const QString &error)
{
    if (std::exchange(m_lastError, error) != error) emit lastErrorChanged();
}

void LiveMeetingNotes::setSessionActive(bool active)
{
    if (std::exchange(m_isSessionActive, active) != active) emit isSessionActiveChanged();
}

void LiveMeetingNotes::ingest(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) return;
    const bool before = hasContent();
    m_lines.append(trimmed);
    updateHasContent(before);
}

void LiveMeetingNotes::reset()
{
    const bool before = hasContent();
    beginResetModel();
    m_notes.clear();
    m_lines.clear();
    endResetModel();
    emit notesChanged();
    setLastError(QString());
    updateHasContent(before);
}

void LiveMeetingNotes::updateHasContent(bool before)
{
    if (hasContent() != before) emit hasContentChanged();
}
