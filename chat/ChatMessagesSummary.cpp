/*
 * Condenses a chat list model into a few values and signals only real changes. setModel looks up
 * the roles and ties the model's change signals to refresh, which reads the rows afresh through
 * value, compares the results with the stored ones and then stores and announces what differs.
 * Frequent model signals are therefore cheap for listeners, as an unchanged summary stays silent.
 */
#include "chat/ChatMessagesSummary.h"

#include "support/Text.h"

#include <tuple>

void ChatMessagesSummary::setModel(QAbstractItemModel *model)
{
    if (m_model == model) return;
    // Without this the former model would go on triggering refreshes.
    if (m_model) disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model) {
        const QHash<int, QByteArray> roles = m_model->roleNames();
        // A role the model lacks becomes -1, which value() turns into an empty QVariant, read as
        // false or an empty string.
        m_idRole = roles.key("messageId", -1);
        m_isUserRole = roles.key("isUser", -1);
        m_textRole = roles.key("text", -1);
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &ChatMessagesSummary::refresh);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ChatMessagesSummary::refresh);
        connect(m_model, &QAbstractItemModel::rowsMoved, this, &ChatMessagesSummary::refresh);
        connect(m_model, &QAbstractItemModel::modelReset, this, &ChatMessagesSummary::refresh);
        connect(m_model, &QAbstractItemModel::layoutChanged, this, &ChatMessagesSummary::refresh);
        connect(m_model, &QAbstractItemModel::dataChanged, this, &ChatMessagesSummary::refresh);
    }
    emit modelChanged();
    refresh();
}

// Needs a model; refresh() calls it only for rows it has counted, so never without one.
QVariant ChatMessagesSummary::value(int row, int role) const
{
    return role < 0 ? QVariant() : m_model->data(m_model->index(row, 0), role);
}

void ChatMessagesSummary::refresh()
{
    const int count = m_model ? m_model->rowCount() : 0;
    int questionRow = -1;
    QString questionId;
    QString answerId;
    bool lastIsAssistant = false;
    bool lastHasText = false;
    QString lastErrorText;
    // Walks back from the newest row and stops once both are found, so a long chat is rarely read
    // whole. For question, answer, question it yields row 2 and the answer in row 1, which belongs
    // to the earlier question.
    for (int row = count - 1; row >= 0 && (questionRow < 0 || answerId.isEmpty()); --row) {
        const bool isUser = value(row, m_isUserRole).toBool();
        if (isUser && questionRow < 0) {
            questionRow = row;
            questionId = value(row, m_idRole).toString();
        } else if (!isUser && answerId.isEmpty()) {
            answerId = value(row, m_idRole).toString();
        }
    }
    QString lastId;
    if (count > 0) {
        lastId = value(count - 1, m_idRole).toString();
        lastIsAssistant = !value(count - 1, m_isUserRole).toBool();
        const QString lastText = value(count - 1, m_textRole).toString();
        lastHasText = !Text::isBlank(lastText);
        if (lastText.startsWith(QLatin1String("Error: "))) lastErrorText = lastText;
    }
    const bool lastIdDiffers = lastId != m_lastMessageId;
    m_lastMessageId = lastId;
    const bool countDiffers = count != m_count;
    // std::tie holds references to the members, so the comparison has to happen before they are
    // overwritten below.
    const auto before = std::tie(m_latestQuestionRow, m_latestQuestionId, m_latestAnswerId, m_lastIsAssistant,
                                 m_lastHasText, m_lastErrorText);
    const auto after = std::tie(questionRow, questionId, answerId, lastIsAssistant, lastHasText, lastErrorText);
    const bool summaryDiffers = before != after;
    m_count = count;
    if (summaryDiffers) {
        m_latestQuestionRow = questionRow;
        m_latestQuestionId = questionId;
        m_latestAnswerId = answerId;
        m_lastIsAssistant = lastIsAssistant;
        m_lastHasText = lastHasText;
        m_lastErrorText = lastErrorText;
    }
    // Signals go out only after every field is stored, so a handler that reads several properties
    // gets values from the same refresh.
    if (summaryDiffers) emit summaryChanged();
    if (countDiffers) emit countChanged();
    if (lastIdDiffers) emit lastMessageIdChanged();
}
