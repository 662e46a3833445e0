#pragma once

#include "app/ChatMessage.h"

#include <QAbstractListModel>
#include <QList>

// The chat as a list model for the views. It mirrors the central state's message list: entries are
// matched by id, so a streamed answer growing or a message appended touches only its own row.
class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        IsUserRole,
        TextRole,
        ResponseTextRole,
        ContextNoteRole,
        HasCodingPayloadRole,
        CodingPayloadRole,
        ModelLabelRole,
        RepairAvailableRole,
        RepairDismissedRole,
        IncompleteRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void sync(const QList<ChatMessage> &messages);

private:
    QList<ChatMessage> m_messages;
};
