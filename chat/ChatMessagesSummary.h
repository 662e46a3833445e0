#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// What the chat view reads of the conversation as a whole: its size, the latest question and answer,
// and what the status rules read of the last message. Kept up to date from the chat's list model (roles
// "messageId", "isUser", "text"). It changes only when these do: an answer that streams in changes none of
// them after its first text, and the last message's whole text never becomes a script string.
// `lastMessageId` changes when a message is added or removed at the end, or the chat is cleared or
// restored; an entry added or removed further up leaves it alone.
class ChatMessagesSummary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int latestQuestionRow READ latestQuestionRow NOTIFY summaryChanged)
    Q_PROPERTY(QString latestQuestionId READ latestQuestionId NOTIFY summaryChanged)
    Q_PROPERTY(QString latestAnswerId READ latestAnswerId NOTIFY summaryChanged)
    Q_PROPERTY(QString lastMessageId READ lastMessageId NOTIFY lastMessageIdChanged)
    Q_PROPERTY(bool lastIsAssistant READ lastIsAssistant NOTIFY summaryChanged)
    Q_PROPERTY(bool lastHasText READ lastHasText NOTIFY summaryChanged) // not blank
    // The last message's text when it is an error line ("Error: …"), else empty.
    Q_PROPERTY(QString lastErrorText READ lastErrorText NOTIFY summaryChanged)
public:
    using QObject::QObject;

    QAbstractItemModel *model() const { return m_model; }
    void setModel(QAbstractItemModel *model);
    int count() const { return m_count; }
    int latestQuestionRow() const { return m_latestQuestionRow; }
    QString latestQuestionId() const { return m_latestQuestionId; }
    QString latestAnswerId() const { return m_latestAnswerId; }
    QString lastMessageId() const { return m_lastMessageId; }
    bool lastIsAssistant() const { return m_lastIsAssistant; }
    bool lastHasText() const { return m_lastHasText; }
    QString lastErrorText() const { return m_lastErrorText; }

signals:
    void modelChanged();
    void countChanged();
    void summaryChanged();
    void lastMessageIdChanged();

private:
    void refresh();
    QVariant value(int row, int role) const;

    QPointer<QAbstractItemModel> m_model;
    int m_idRole = -1;
    int m_isUserRole = -1;
    int m_textRole = -1;
    int m_count = 0;
    int m_latestQuestionRow = -1;
    QString m_latestQuestionId;
    QString m_latestAnswerId;
    QString m_lastMessageId;
    bool m_lastIsAssistant = false;
    bool m_lastHasText = false;
    QString m_lastErrorText;
};
