/*
 * Declares a flat list model whose rows are copies of the actions held by a QuestionsState.
 * Assigning `questions` ties the model to that source, whose change signal then drives reload(),
 * which updates the rows and the count.
 */
#pragma once

#include "app/QuestionsState.h"
#include "assist/DynamicAction.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The quick-action chips of the current mode and transcript focus, the primary one first.
class DynamicActionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QuestionsState *questions READ questions WRITE setQuestions NOTIFY questionsChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Starts above Qt's own roles. A new role also needs an entry in data() and in roleNames().
    enum Role {
        ActionIdRole = Qt::UserRole + 1,
        LabelRole,
        SymbolRole,
        DetectedQuestionRole, // "" unless the chip answers a detected question
        AnswersQuestionRole
    };

    using QAbstractListModel::QAbstractListModel;

    QuestionsState *questions() const { return m_questions; }
    void setQuestions(QuestionsState *questions);
    int count() const { return int(m_actions.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void questionsChanged();
    void countChanged();

private:
    void reload();

    // Not owned; it turns null by itself when the source is destroyed.
    QPointer<QuestionsState> m_questions;
    QList<DynamicAction> m_actions;
};
