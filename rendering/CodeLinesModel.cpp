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
    // The rows both texts have that read otherwise now, in runs. A row is compared with its whole new
    // line, which ends where the next one starts, so a line that grew is told apart from one that only
    // gained lines after it.
    const qsizetype common = std::min(m_starts.size(), starts.size());
    QList<std::pair<qsizetype, qsizetype>> changedRuns;
    for (qsizetype row = unchangedRows; row < common; ++row) {
        if (lineOf(m_code, m_starts, row) == lineOf(code, starts, row)) continue;
        if (!changedRuns.isEmpty() && changedRuns.last().second == row)
            changedRuns.last().second = row + 1;
        else
            changedRuns.append({row, row + 1});
    }
    // The code and its rows change together, inside the announcement of rows that come or go, so that a
    // view reading any row at any signal reads exactly that row's line.
    const qsizetype previousCount = m_starts.size();
    if (starts.size() < previousCount) beginRemoveRows({}, int(starts.size()), int(previousCount - 1));
    if (starts.size() > previousCount) beginInsertRows({}, int(previousCount), int(starts.size() - 1));
    m_code = code;
    m_starts = std::move(starts);
    if (m_starts.size() < previousCount) endRemoveRows();
    if (m_starts.size() > previousCount) endInsertRows();
    for (const auto &[first, end] : changedRuns)
        emit dataChanged(index(int(first)), index(int(end - 1)), {TextRole});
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
