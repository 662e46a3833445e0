#include "rendering/CodeLinesModel.h"

#include "rendering/RichTextMarkup.h"
#include "rendering/SyntaxHighlighter.h"

void CodeLinesModel::setCode(const QString &code, qsizetype unchangedRows)
{
    unchangedRows = std::clamp<qsizetype>(unchangedRows, 0, m_starts.size());
    QList<qsizetype> starts = m_starts.first(unchangedRows);
    for (qsizetype at = starts.isEmpty() ? 0 : starts.last(); at >= 0;) {
        if (starts.isEmpty() || starts.last() != at) starts.append(at);
        const qsizetype lineFeed = code.indexOf(u'\n', at);
        at = lineFeed < 0 ? -1 : lineFeed + 1;
    }
    if (starts.size() < m_starts.size()) {
        beginRemoveRows({}, int(starts.size()), int(m_starts.size() - 1));
        m_starts.resize(starts.size());
        endRemoveRows();
    }
    const qsizetype common = m_starts.size();
    const QString previous = std::exchange(m_code, code);
    const QList<qsizetype> previousStarts = std::exchange(m_starts, starts.first(common));
    // Each run of changed rows is announced once.
    qsizetype runStart = -1;
    for (qsizetype row = unchangedRows; row <= common; ++row) {
        if (row < common && lineOf(previous, previousStarts, row) != line(row)) {
            if (runStart < 0) runStart = row;
        } else if (runStart >= 0) {
            emit dataChanged(index(int(runStart)), index(int(row - 1)), {TextRole});
            runStart = -1;
        }
    }
    if (starts.size() > common) {
        beginInsertRows({}, int(common), int(starts.size() - 1));
        m_starts = std::move(starts);
        endInsertRows();
    }
}

void CodeLinesModel::setHighlightLanguage(const std::optional<QString> &language)
{
    if (language == m_language) return;
    m_language = language;
    if (!m_starts.isEmpty()) emit dataChanged(index(0), index(int(m_starts.size() - 1)), {TextRole});
}

QStringList CodeLinesModel::lines() const
{
    QStringList lines;
    lines.reserve(m_starts.size());
    for (qsizetype row = 0; row < m_starts.size(); ++row)
        lines.append(line(row).toString());
    return lines;
}

qsizetype CodeLinesModel::lineLength(qsizetype row) const
{
    return line(row).size();
}

QStringView CodeLinesModel::line(qsizetype row) const
{
    return lineOf(m_code, m_starts, row);
}

QStringView CodeLinesModel::lineOf(const QString &code, const QList<qsizetype> &starts, qsizetype row)
{
    const qsizetype start = starts.at(row);
    const qsizetype end = row + 1 < starts.size() ? starts.at(row + 1) - 1 : code.size();
    return QStringView(code).sliced(start, end - start);
}

int CodeLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_starts.size());
}

QVariant CodeLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    switch (role) {
    case NumberRole:
        return QString::number(index.row() + 1);
    case TextRole: {
        const QString text = line(index.row()).toString();
        // Highlighting works line by line, so one row highlighted alone reads as in the whole block.
        return m_language ? RichTextMarkup::html(SyntaxHighlighter::highlight(text, *m_language)) : text;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> CodeLinesModel::roleNames() const
{
    return {{NumberRole, "number"}, {TextRole, "lineText"}};
}
