#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The numbered rows of a code block. Updating it touches only the rows whose text changed, so a block
// that grows while an answer streams redraws its last rows only.
class CodeLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Code lines belong to a code block")
public:
    enum Role { NumberRole = Qt::UserRole + 1, TextRole };

    using QAbstractListModel::QAbstractListModel;

    // Plain text or rich text, one entry per row.
    void setLines(const QStringList &lines) { setLinesFrom(0, lines); }
    // Keeps the first `firstRow` rows; the rows after them become `lines`.
    void setLinesFrom(qsizetype firstRow, const QStringList &lines);
    const QStringList &lines() const { return m_lines; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_lines;
};
