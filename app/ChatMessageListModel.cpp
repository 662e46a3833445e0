#include "app/ChatMessageListModel.h"

#include "records/ContextNoteText.h"

namespace {

bool sameEntry(const ChatMessage &a, const ChatMessage &b)
{
    return a.id == b.id && a.role == b.role && a.text == b.text && a.modelLabel == b.modelLabel &&
           a.codingPayload == b.codingPayload && a.repairAvailable == b.repairAvailable &&
           a.repairDismissed == b.repairDismissed && a.incomplete == b.incomplete &&
           a.savedContextNote == b.savedContextNote;
}

} // namespace

ChatMessageListModel::Entry ChatMessageListModel::entryOf(const ChatMessage &message)
{
    // As ChatMessage::responseText() and contextNote() say, from one split.
    const ContextNoteText::Split split = ContextNoteText::split(message.text);
    return {message, split.response, message.savedContextNote.value_or(split.note.value_or(QString())), nullptr};
}

void ChatMessageListModel::release(qsizetype first, qsizetype end)
{
    // Views of the rows going may still hold the sources until they are gone themselves.
    for (qsizetype i = first; i < end; ++i)
        m_entries.at(i).source->deleteLater();
}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const Entry &entry = m_entries.at(index.row());
    const ChatMessage &message = entry.message;
    switch (role) {
    case MessageIdRole:
        return message.id.toString(QUuid::WithoutBraces);
    case IsUserRole:
        return message.role == ChatMessage::Role::user;
    case TextRole:
        return message.text;
    case ResponseTextRole:
        return entry.response;
    case ContextNoteRole:
        return entry.note;
    case HasCodingPayloadRole:
        return message.codingPayload.has_value();
    case CodingPayloadRole:
        return message.codingPayload ? QVariant::fromValue(*message.codingPayload) : QVariant();
    case ModelLabelRole:
        return message.modelLabel.value_or(QString());
    case RepairAvailableRole:
        return message.repairAvailable;
    case RepairDismissedRole:
        return message.repairDismissed;
    case IncompleteRole:
        return message.incomplete;
    case ResponseSourceRole:
        return QVariant::fromValue(entry.source);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    return {{MessageIdRole, "messageId"},
            {IsUserRole, "isUser"},
            {TextRole, "text"},
            {ResponseTextRole, "responseText"},
            {ContextNoteRole, "contextNote"},
            {HasCodingPayloadRole, "hasCodingPayload"},
            {CodingPayloadRole, "codingPayload"},
            {ModelLabelRole, "modelLabel"},
            {RepairAvailableRole, "repairAvailable"},
            {RepairDismissedRole, "repairDismissed"},
            {IncompleteRole, "incomplete"},
            {ResponseSourceRole, "responseSource"}};
}

void ChatMessageListModel::sync(const QList<ChatMessage> &messages)
{
    // The common changes, cheaply: rows appended at the end, removed from the end, or edited in place.
    const qsizetype common = std::min(m_entries.size(), messages.size());
    bool sameIds = true;
    for (qsizetype i = 0; i < common && sameIds; ++i)
        sameIds = m_entries.at(i).message.id == messages.at(i).id;
    const auto append = [this](const ChatMessage &message) {
        Entry entry = entryOf(message);
        entry.source = new MessageTextSource(this);
        entry.source->setText(entry.response);
        m_entries.append(std::move(entry));
    };
    if (!sameIds) {
        beginResetModel();
        release(0, m_entries.size());
        m_entries.clear();
        for (const ChatMessage &message : messages)
            append(message);
        endResetModel();
        return;
    }
    if (messages.size() < m_entries.size()) {
        beginRemoveRows({}, int(messages.size()), int(m_entries.size() - 1));
        release(messages.size(), m_entries.size());
        m_entries.resize(messages.size());
        endRemoveRows();
    }
    for (qsizetype i = 0; i < common; ++i) {
        const ChatMessage &message = messages.at(i);
        Entry &entry = m_entries[i];
        if (sameEntry(entry.message, message)) continue;
        Entry next = entryOf(message);
        next.source = entry.source;
        // Only the roles that changed: a streamed answer's flush changes its text alone, and a view reads
        // that from the source.
        QList<int> roles;
        if (next.message.role != entry.message.role) roles << IsUserRole;
        if (next.message.text != entry.message.text) roles << TextRole;
        if (next.response != entry.response) roles << ResponseTextRole;
        if (next.note != entry.note) roles << ContextNoteRole;
        if (next.message.codingPayload != entry.message.codingPayload)
            roles << HasCodingPayloadRole << CodingPayloadRole;
        if (next.message.modelLabel != entry.message.modelLabel) roles << ModelLabelRole;
        if (next.message.repairAvailable != entry.message.repairAvailable) roles << RepairAvailableRole;
        if (next.message.repairDismissed != entry.message.repairDismissed) roles << RepairDismissedRole;
        if (next.message.incomplete != entry.message.incomplete) roles << IncompleteRole;
        entry = std::move(next);
        entry.source->setText(entry.response);
        if (!roles.isEmpty()) emit dataChanged(index(int(i)), index(int(i)), roles);
    }
    if (messages.size() > m_entries.size()) {
        beginInsertRows({}, int(m_entries.size()), int(messages.size() - 1));
        for (qsizetype i = m_entries.size(); i < messages.size(); ++i)
            append(messages.at(i));
        endInsertRows();
    }
}
