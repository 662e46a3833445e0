#include "app/ChatMessageListModel.h"

namespace {

bool sameEntry(const ChatMessage &a, const ChatMessage &b)
{
    return a.id == b.id && a.role == b.role && a.text == b.text && a.modelLabel == b.modelLabel &&
           a.codingPayload == b.codingPayload && a.repairAvailable == b.repairAvailable &&
           a.repairDismissed == b.repairDismissed && a.incomplete == b.incomplete &&
           a.savedContextNote == b.savedContextNote;
}

} // namespace

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size()) return {};
    const ChatMessage &message = m_messages.at(index.row());
    switch (role) {
    case MessageIdRole:
        return message.id.toString(QUuid::WithoutBraces);
    case IsUserRole:
        return message.role == ChatMessage::Role::user;
    case TextRole:
        return message.text;
    case ResponseTextRole:
        return message.responseText();
    case ContextNoteRole:
        return message.contextNote().value_or(QString());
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
            {IncompleteRole, "incomplete"}};
}

void ChatMessageListModel::sync(const QList<ChatMessage> &messages)
{
    // The common changes, cheaply: rows appended at the end, removed from the end, or edited in place.
    const qsizetype common = std::min(m_messages.size(), messages.size());
    bool sameIds = true;
    for (qsizetype i = 0; i < common && sameIds; ++i)
        sameIds = m_messages.at(i).id == messages.at(i).id;
    if (!sameIds) {
        beginResetModel();
        m_messages = messages;
        endResetModel();
        return;
    }
    if (messages.size() < m_messages.size()) {
        beginRemoveRows({}, int(messages.size()), int(m_messages.size() - 1));
        m_messages.resize(messages.size());
        endRemoveRows();
    }
    for (qsizetype i = 0; i < common; ++i) {
        if (sameEntry(m_messages.at(i), messages.at(i))) continue;
        m_messages[i] = messages.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
    if (messages.size() > m_messages.size()) {
        beginInsertRows({}, int(m_messages.size()), int(messages.size() - 1));
        m_messages.append(messages.mid(m_messages.size()));
        endInsertRows();
    }
}
