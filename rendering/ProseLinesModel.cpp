#include "rendering/ProseLinesModel.h"

#include "overlay/OverlayTheme.h"
#include "rendering/RichTextMarkup.h"

qreal ProseLinesModel::gap(ProseGapBefore gap)
{
    switch (gap) {
    case ProseGapBefore::none:
        return 0;
    case ProseGapBefore::paragraph:
        return 12;
    case ProseGapBefore::preList:
        return 10;
    case ProseGapBefore::listItem:
        return 6;
    }
    return 0;
}

namespace {

// The runs of `text` between plain-text offsets [from, to).
StyledText slice(const StyledText &text, qsizetype from, qsizetype to)
{
    StyledText result;
    qsizetype start = 0;
    for (const TextRun &run : text.runs()) {
        const qsizetype end = start + run.text.size();
        const qsizetype a = std::max(from, start);
        const qsizetype b = std::min(to, end);
        if (a < b) result.append(QStringView(run.text).sliced(a - start, b - a), run.role);
        start = end;
        if (start >= to) break;
    }
    return result;
}

} // namespace

QList<ProseLinesModel::Row> ProseLinesModel::rowsOf(const ProseLine &line)
{
    const QString plain = line.attributed.plainText();
    if (plain.size() <= maxRowLength) return {{line, false}};
    // Each cut is chosen within the next maxRowLength characters only, so text appended later never
    // moves an earlier cut: the rows before the last stay as they are.
    QList<Row> rows;
    qsizetype from = 0;
    while (from < plain.size()) {
        qsizetype to = plain.size();
        qsizetype next = to;
        if (plain.size() - from > maxRowLength) {
            const QStringView window = QStringView(plain).sliced(from, maxRowLength);
            if (const qsizetype lineFeed = window.lastIndexOf(u'\n'); lineFeed > 0) {
                to = from + lineFeed; // the line feed itself becomes the row break
                next = to + 1;
            } else if (const qsizetype space = window.lastIndexOf(u' '); space > 0) {
                to = next = from + space + 1;
            } else {
                to = from + maxRowLength;
                // Never between the halves of a surrogate pair or before a combining mark.
                while (to > from + 1 && (plain.at(to).isLowSurrogate() || plain.at(to).isMark()))
                    --to;
                next = to;
            }
        }
        ProseLine piece = line;
        piece.attributed = slice(line.attributed, from, to);
        if (!rows.isEmpty()) piece.gapBefore = ProseGapBefore::none;
        rows.append({std::move(piece), !rows.isEmpty()});
        from = next;
    }
    return rows;
}

void ProseLinesModel::setLines(const ProseLines &lines)
{
    setLinesFrom(0, lines);
}

void ProseLinesModel::setLinesFrom(qsizetype firstLine, const ProseLines &lines)
{
    firstLine = std::clamp<qsizetype>(firstLine, 0, m_lines.size());
    // The rows of the lines that go are the last ones: walk back over them only.
    qsizetype firstRow = m_rows.size();
    for (qsizetype going = m_lines.size() - firstLine; going > 0 && firstRow > 0;) {
        --firstRow;
        if (!m_rows.at(firstRow).continued) --going;
    }
    m_lines.resize(firstLine);
    m_lines.append(lines);
    QList<Row> rows;
    for (const ProseLine &line : lines)
        rows.append(rowsOf(line));
    replaceRowsFrom(firstRow, rows);
}

void ProseLinesModel::replaceRowsFrom(qsizetype firstRow, const QList<Row> &rows)
{
    const qsizetype wanted = firstRow + rows.size();
    const qsizetype common = std::min(m_rows.size(), wanted);
    for (qsizetype row = firstRow; row < common; ++row) {
        const Row &next = rows.at(row - firstRow);
        if (m_rows.at(row) == next) continue;
        m_rows[row] = next;
        m_html[row] = RichTextMarkup::html(next.piece.attributed, lineSpacing);
        emit dataChanged(index(int(row)), index(int(row)));
    }
    if (wanted > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(wanted - 1));
        for (qsizetype row = m_rows.size(); row < wanted; ++row) {
            m_rows.append(rows.at(row - firstRow));
            m_html.append(RichTextMarkup::html(m_rows.last().piece.attributed, lineSpacing));
        }
        endInsertRows();
    } else if (wanted < m_rows.size()) {
        beginRemoveRows({}, int(wanted), int(m_rows.size() - 1));
        m_rows.resize(wanted);
        m_html.resize(wanted);
        endRemoveRows();
    }
}

void ProseLinesModel::setSubdued(bool subdued)
{
    if (subdued == m_subdued) return;
    m_subdued = subdued;
    emit styleChanged();
}

void ProseLinesModel::setTrailing(bool trailing)
{
    if (trailing == m_trailing) return;
    m_trailing = trailing;
    emit styleChanged();
}

QColor ProseLinesModel::textColor() const
{
    return m_subdued ? OverlayTheme::textSecondary() : OverlayTheme::chatBody();
}

int ProseLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProseLinesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = m_rows.at(index.row());
    const ProseLine &line = row.piece;
    switch (role) {
    case HtmlRole:
        return m_html.at(index.row());
    case BulletRole: // the marker shows on a bullet's first row only
        return line.isBullet && !row.continued;
    case HangsRole:
        return line.isBullet;
    case IndentRole:
        return line.isBullet ? line.listDepth * bulletIndentPerDepth : 0.0;
    case TopGapRole:
        return row.continued ? lineSpacing : gap(line.gapBefore);
    case TextLengthRole:
        return line.attributed.plainText().size();
    default:
        return {};
    }
}

QHash<int, QByteArray> ProseLinesModel::roleNames() const
{
    return {{HtmlRole, "html"},
            {BulletRole, "isBullet"},
            {IndentRole, "indent"},
            {TopGapRole, "topGap"},
            {HangsRole, "hangs"}};
}
