#pragma once

#include "app/ChatMessage.h"

#include <QAbstractListModel>
#include <QList>

// The chat as a list model for the views. It mirrors the central state's message list: entries are
// matched by id, so a streamed answer growing or a message appended touches only its own row. The
// answer proper and the context note are split from a message's text once per change, not once per
// role read.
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
    struct Entry {
        ChatMessage message;
        QString response;
        QString note;
    };
    static Entry entryOf(const ChatMessage &message);

    QList<Entry> m_entries;
};
