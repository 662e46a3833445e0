#include "chat/DynamicActionsModel.h"

void DynamicActionsModel::setQuestions(QuestionsState *questions)
{
    if (questions == m_questions) return;
    if (m_questions) disconnect(m_questions, nullptr, this, nullptr);
    m_questions = questions;
    if (m_questions) connect(m_questions, &QuestionsState::dynamicActionsChanged, this, &DynamicActionsModel::reload);
    emit questionsChanged();
    reload();
}

void DynamicActionsModel::reload()
{
    QList<DynamicAction> actions = m_questions ? m_questions->dynamicActions() : QList<DynamicAction>();
    if (actions == m_actions) return;
    const bool countChanges = actions.size() != m_actions.size();
    beginResetModel();
    m_actions = std::move(actions);
    endResetModel();
    if (countChanges) emit countChanged();
}

int DynamicActionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_actions.size());
}

QVariant DynamicActionsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const DynamicAction &action = m_actions.at(index.row());
    switch (Role(role)) {
    case ActionIdRole:
        return action.id;
    case LabelRole:
        return action.label;
    case SymbolRole:
        return action.icon;
    case DetectedQuestionRole:
        return action.detectedQuestion.value_or(QString());
    case AnswersQuestionRole:
        return action.detectedQuestion && !action.detectedQuestion->isEmpty();
    }
    return {};
}

QHash<int, QByteArray> DynamicActionsModel::roleNames() const
{
    return {{ActionIdRole, "actionId"},
            {LabelRole, "label"},
            {SymbolRole, "symbol"},
            {DetectedQuestionRole, "detectedQuestion"},
            {AnswersQuestionRole, "answersQuestion"}};
}
