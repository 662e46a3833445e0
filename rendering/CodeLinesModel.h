#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The numbered rows of a code block. It holds the code once, with where each row starts, and gives a row's
// text when a view asks for it: plain, or highlighted as rich text in the block's language. A long block
// out of sight so keeps about its code's own size, not a rich text for every row. Updating it touches only
// the rows whose text changed, so a block that grows while an answer streams redraws its last rows only.
class CodeLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Code lines belong to a code block")
public:
    enum Role { NumberRole = Qt::UserRole + 1, TextRole };

    using QAbstractListModel::QAbstractListModel;

    // The rows become the lines of `code` (split at every line feed; an empty code is one empty row). The
    // first `unchangedRows` rows are known to start and read as before and are not compared.
    void setCode(const QString &code, qsizetype unchangedRows = 0);
    // Highlighted in this language, or plain when absent; changing it changes every row's text.
    void setHighlightLanguage(const std::optional<QString> &language);

    QStringList lines() const; // the plain rows
    qsizetype lineLength(qsizetype row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QStringView line(qsizetype row) const;
    static QStringView lineOf(const QString &code, const QList<qsizetype> &starts, qsizetype row);

    QString m_code;
    QList<qsizetype> m_starts; // where each row begins in m_code
    std::optional<QString> m_language;
};
