/*
 * Keeps the rows in step with the chat's messages and serves them to the views by role. Rows
 * change only in sync, which matches them by id, removes and inserts where the sizes differ, and
 * then refreshes in place what is left. Each row has a MessageTextSource that is made on
 * insertion, stays through changes of the message and is released when the row goes. data only
 * reads what entryOf has already split.
 */
#include "app/ChatMessageListModel.h"

#include "records/ContextNoteText.h"

namespace {

bool sameEntry(const ChatMessage &a, const ChatMessage &b)
{
    // Decides whether sync refreshes a row. The provider and recordID are left out, since no role
    // shows them; a field that gets a role must be added here and to the role list in sync, or its
    // changes go unnoticed.
    return a.id == b.id && a.role == b.role && a.text == b.text && a.modelLabel == b.modelLabel &&
           a.codingPayload == b.codingPayload && a.repairAvailable == b.repairAvailable &&
           a.repairDismissed == b.repairDismissed && a.incomplete == b.incomplete &&
           a.failedRevision == b.failedRevision && a.savedContextNote == b.savedContextNote;
}

} // namespace

ChatMessageListModel::Entry ChatMessageListModel::entryOf(const ChatMessage &message)
{
    // As ChatMessage::responseText() and contextNote() say, from one split.
    const ContextNoteText::Split split = ContextNoteText::split(message.text);
    // A saved note wins even when it is empty. The source is null here, and sync must fill it in
    // before the entry is used.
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
    // A list has no children, so a valid parent has no rows.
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
        // Without a payload the variant is invalid; HasCodingPayloadRole lets a view ask first.
        return message.codingPayload ? QVariant::fromValue(*message.codingPayload) : QVariant();
    case ModelLabelRole:
        return message.modelLabel.value_or(QString());
    case RepairAvailableRole:
        return message.repairAvailable;
    case RepairDismissedRole:
        return message.repairDismissed;
    case IncompleteRole:
        return message.incomplete;
    case FailedRevisionRole:
        return message.failedRevision.value_or(QString());
    case ResponseSourceRole:
        return QVariant::fromValue(entry.source);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks the views that use it.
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
            {FailedRevisionRole, "failedRevision"},
            {ResponseSourceRole, "responseSource"}};
}

void ChatMessageListModel::sync(const QList<ChatMessage> &messages)
{
    // Rows are matched by id from both ends: what lies between is edited in place when it keeps its
    // size (an answer replaced by its revision), else removed and inserted there. A change in the middle
    // of the chat thus touches only its own rows, and the views keep the others as they are.
    const auto entryWithSource = [this](const ChatMessage &message) {
        Entry entry = entryOf(message);
        // Having the model as parent means that sources still in rows are destroyed with it.
        entry.source = new MessageTextSource(this);
        entry.source->setText(entry.response);
        return entry;
    };
    const qsizetype oldSize = m_entries.size();
    const qsizetype newSize = messages.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && m_entries.at(head).message.id == messages.at(head).id)
        ++head;
    qsizetype tail = 0;
    // The bounds leave out the rows already counted in head, so none is counted twice. Old A B and
    // new A B C give head 2, tail 0 and one row to insert.
    while (tail < oldSize - head && tail < newSize - head &&
           m_entries.at(oldSize - 1 - tail).message.id == messages.at(newSize - 1 - tail).id)
        ++tail;
    const qsizetype oldMiddle = oldSize - head - tail;
    const qsizetype newMiddle = newSize - head - tail;
    // Old A B C and new A X C leave one row in each middle, so nothing is removed and row 1 takes
    // over X below. New A C leaves middles of 1 and 0, and row 1 is removed.
    if (oldMiddle != newMiddle) {
        if (oldMiddle > 0) {
            // Qt takes the last row inclusively, while release takes an exclusive end: head 1 with
            // two old rows means rows 1 to 2 here and release(1, 3).
            beginRemoveRows({}, int(head), int(head + oldMiddle - 1));
            // Must come before the removal, as the source pointers are read from the entries.
            release(head, head + oldMiddle);
            m_entries.remove(head, oldMiddle);
            endRemoveRows();
        }
        if (newMiddle > 0) {
            beginInsertRows({}, int(head), int(head + newMiddle - 1));
            for (qsizetype i = head; i < head + newMiddle; ++i)
                m_entries.insert(i, entryWithSource(messages.at(i)));
            endInsertRows();
        }
    }
    // Both lists now have the same length, so one index serves both. Rows just inserted compare
    // equal and are skipped.
    for (qsizetype i = 0; i < newSize; ++i) {
        const ChatMessage &message = messages.at(i);
        Entry &entry = m_entries[i];
        if (sameEntry(entry.message, message)) continue;
        Entry next = entryOf(message);
        // The row keeps its source object, so a view holding it goes on receiving text.
        next.source = entry.source;
        // Only the roles that changed: a streamed answer's flush changes its text alone, and a view reads
        // that from the source.
        QList<int> roles;
        if (next.message.id != entry.message.id) roles << MessageIdRole;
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
        if (next.message.failedRevision != entry.message.failedRevision) roles << FailedRevisionRole;
        // Stored before anything is signalled, because views answer dataChanged by reading through
        // data.
        entry = std::move(next);
        entry.source->setText(entry.response);
        // Qt reads an empty role list as a change of every role. The list is empty when, say, a
        // saved note appears that equals the one split from the text.
        if (!roles.isEmpty()) emit dataChanged(index(int(i)), index(int(i)), roles);
    }
}
