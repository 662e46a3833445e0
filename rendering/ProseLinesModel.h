#pragma once

#include "rendering/ProseLine.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The rows of one prose segment: rich text, bullet or paragraph, indentation and the gap above each
// row. Updating it touches only the rows that changed. A long line is shown as several rows (cut at
// its line breaks, else between words), so a paragraph that grows while it streams lays out again
// only its last row, not the whole paragraph.
class ProseLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Prose lines are made by the answer body")
    Q_PROPERTY(bool subdued READ subdued WRITE setSubdued NOTIFY styleChanged)
    Q_PROPERTY(bool trailing READ trailing WRITE setTrailing NOTIFY styleChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY styleChanged)
    // Rich text adds the spacing below the last line too; the view takes that back off each row.
    Q_PROPERTY(qreal lineSpacing MEMBER lineSpacing CONSTANT)
public:
    enum Role { HtmlRole = Qt::UserRole + 1, BulletRole, IndentRole, TopGapRole, HangsRole, TextLengthRole };

    static constexpr qreal bulletIndentPerDepth = 22;
    static constexpr qreal lineSpacing = 6;
    static constexpr qsizetype maxRowLength = 2000; // characters of one row, as UTF-16 units

    using QAbstractListModel::QAbstractListModel;

    static qreal gap(ProseGapBefore gap);

    void setLines(const ProseLines &lines);
    // Keeps the first `firstLine` lines and their rows; the lines after them become `lines`. When the
    // first of `lines` is the last line held, grown at its end with its first `unchangedLength`
    // characters as they were, its rows are cut again only from the last one that text can move.
    void setLinesFrom(qsizetype firstLine, const ProseLines &lines, qsizetype unchangedLength = 0);
    const ProseLines &lines() const { return m_lines; }

    bool subdued() const { return m_subdued; }
    void setSubdued(bool subdued);
    bool trailing() const { return m_trailing; }
    void setTrailing(bool trailing);
    // The default colour of the text; styled runs carry their own.
    QColor textColor() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void styleChanged();

private:
    struct Row {
        ProseLine piece;
        bool continued = false; // a later row of one long line
        qsizetype start = 0;    // where the row begins in its line's text

        bool operator==(const Row &) const = default;
    };
    // The rows of `line` from the row that begins at `from` on.
    static QList<Row> rowsOf(const ProseLine &line, qsizetype from = 0, bool continued = false);
    // Rows from `firstRow` on become `rows`; only rows that differ are announced.
    void replaceRowsFrom(qsizetype firstRow, const QList<Row> &rows);

    ProseLines m_lines;
    QList<Row> m_rows;
    bool m_subdued = false;
    bool m_trailing = false;
};
