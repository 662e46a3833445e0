#pragma once

#include "app/ChatMessage.h"
#include "rendering/MessageTextSource.h"

#include <QAbstractListModel>
#include <QList>

// The chat as a list model for the views. It mirrors the central state's message list: entries are
// matched by id, so a streamed answer growing or a message appended touches only its own row, and a
// change names the roles it changed. The answer proper and the context note are split from a message's
// text once per change, not once per role read. The views take the answer proper from `responseSource`,
// an object that stays with the row: a streamed answer reaches its view without becoming a script
// string on every update.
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
        FailedRevisionRole, // "" for none
        ResponseSourceRole, // a MessageTextSource holding responseText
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
        MessageTextSource *source = nullptr; // owned by the model
    };
    static Entry entryOf(const ChatMessage &message);
    void release(qsizetype first, qsizetype end);

    QList<Entry> m_entries;
};
