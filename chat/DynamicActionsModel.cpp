/*
 * Mirrors the action list of a QuestionsState as rows for a QML view. Setting the source moves the
 * signal connection to it and reloads. Each reload compares the new list with the held copy by
 * position and reports only the rows that differ, were added or were removed, so no model reset is
 * needed.
 */
#include "chat/DynamicActionsModel.h"

void DynamicActionsModel::setQuestions(QuestionsState *questions)
{
    if (questions == m_questions) return;
    // Without this, a replaced source that is still alive would go on triggering reloads.
    if (m_questions) disconnect(m_questions, nullptr, this, nullptr);
    m_questions = questions;
    if (m_questions) connect(m_questions, &QuestionsState::dynamicActionsChanged, this, &DynamicActionsModel::reload);
    emit questionsChanged();
    reload();
}

namespace {

// What a chip shows; its prompt changes with the latest line and is read only when the chip is used.
bool showsTheSame(const DynamicAction &a, const DynamicAction &b)
{
    return a.id == b.id && a.label == b.label && a.icon == b.icon && a.detectedQuestion == b.detectedQuestion;
}

} // namespace

void DynamicActionsModel::reload()
{
    const QList<DynamicAction> actions = m_questions ? m_questions->dynamicActions() : QList<DynamicAction>();
    const qsizetype held = m_actions.size();
    // Row by row, so that the row keeps the chips it already shows.
    for (qsizetype row = 0; row < std::min(held, actions.size()); ++row) {
        const bool shownChanges = !showsTheSame(m_actions.at(row), actions.at(row));
        // Stored even when nothing visible changed, so the held copy has the newest prompt. No
        // role exposes the prompt, so no signal is due for it.
        m_actions[row] = actions.at(row);
        if (shownChanges) emit dataChanged(index(int(row)), index(int(row)));
    }
    if (actions.size() > held) {
        beginInsertRows({}, int(held), int(actions.size() - 1));
        m_actions.append(actions.mid(held));
        endInsertRows();
    } else if (actions.size() < held) {
        beginRemoveRows({}, int(actions.size()), int(held - 1));
        m_actions.resize(actions.size());
        endRemoveRows();
    }
    // Comes after the rows are settled, so a handler that reads count() gets the new number.
    if (actions.size() != held) emit countChanged();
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
        // A detected question that is present but empty counts as none.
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
