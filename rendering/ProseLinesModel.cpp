#include "rendering/ProseLinesModel.h"

#include "overlay/OverlayTheme.h"
#include "rendering/RichTextMarkup.h"

#include <limits>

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

QList<ProseLinesModel::Row> ProseLinesModel::rowsOf(const ProseLine &line, qsizetype from, bool continued)
{
    const StyledText rest =
        from == 0 ? line.attributed : slice(line.attributed, from, std::numeric_limits<qsizetype>::max());
    const QString plain = rest.plainText();
    if (!continued && plain.size() <= maxRowLength) return {{line, false, 0}};
    // Each cut is chosen within the next maxRowLength characters only, so text appended later never
    // moves an earlier cut: the rows before the last stay as they are, and cutting can resume at any row.
    QList<Row> rows;
    qsizetype at = 0;
    while (at < plain.size()) {
        qsizetype to = plain.size();
        qsizetype next = to;
        if (plain.size() - at > maxRowLength) {
            const QStringView window = QStringView(plain).sliced(at, maxRowLength);
            if (const qsizetype lineFeed = window.lastIndexOf(u'\n'); lineFeed > 0) {
                to = at + lineFeed; // the line feed itself becomes the row break
                next = to + 1;
            } else if (const qsizetype space = window.lastIndexOf(u' '); space > 0) {
                to = next = at + space + 1;
            } else {
                to = at + maxRowLength;
                // Never between the halves of a surrogate pair or before a combining mark.
                while (to > at + 1 && (plain.at(to).isLowSurrogate() || plain.at(to).isMark()))
                    --to;
                next = to;
            }
        }
        ProseLine piece = line;
        piece.attributed = slice(rest, at, to);
        const bool later = continued || !rows.isEmpty();
        if (later) piece.gapBefore = ProseGapBefore::none;
        rows.append({std::move(piece), later, from + at});
        at = next;
    }
    return rows;
}

void ProseLinesModel::setLines(const ProseLines &lines)
{
    setLinesFrom(0, lines);
}

void ProseLinesModel::setLinesFrom(qsizetype firstLine, const ProseLines &lines, qsizetype unchangedLength)
{
    firstLine = std::clamp<qsizetype>(firstLine, 0, m_lines.size());
    // The rows of the lines that go are the last ones: walk back over them only.
    qsizetype firstRow = m_rows.size();
    for (qsizetype going = m_lines.size() - firstLine; going > 0 && firstRow > 0;) {
        --firstRow;
        if (!m_rows.at(firstRow).continued) --going;
    }
    QList<Row> rows;
    qsizetype from = 0;
    if (unchangedLength > 0 && firstLine == m_lines.size() - 1 && !lines.isEmpty()) {
        // A row stays once its window of maxRowLength characters and the character after it are all
        // unchanged: its cut is made. Cutting resumes at the first row that is not.
        qsizetype resume = m_rows.size();
        while (resume > firstRow && m_rows.at(resume - 1).start + maxRowLength >= unchangedLength)
            --resume;
        if (resume > firstRow && resume < m_rows.size()) {
            firstRow = resume;
            from = m_rows.at(resume).start;
        }
    }
    m_lines.resize(firstLine);
    m_lines.append(lines);
    for (qsizetype i = 0; i < lines.size(); ++i)
        rows.append(i == 0 ? rowsOf(lines.first(), from, from > 0) : rowsOf(lines.at(i)));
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
        emit dataChanged(index(int(row)), index(int(row)));
    }
    if (wanted > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(wanted - 1));
        m_rows.append(rows.sliced(m_rows.size() - firstRow));
        endInsertRows();
    } else if (wanted < m_rows.size()) {
        beginRemoveRows({}, int(wanted), int(m_rows.size() - 1));
        m_rows.resize(wanted);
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
    case HtmlRole: // made when a view asks: rows out of sight keep no rich text
        return RichTextMarkup::html(line.attributed, lineSpacing);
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
