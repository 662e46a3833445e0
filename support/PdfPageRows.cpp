#include "support/PdfPageRows.h"

#include "support/PdfLines.h"

#include <algorithm>

namespace PdfPageRows {

namespace {

using PdfPageLayout::Line;

enum class Join { none, space, tab };

struct Link {
    qsizetype right = -1; // the line joined on the right, or -1
    Join join = Join::none;
};

double minHeight(const Line &a, const Line &b)
{
    return std::min(a.box.height(), b.box.height());
}

// Each line's block: a run of lines, one after the other in reading order, stacking downwards with the
// page's usual spacing in one stretch of the page, as the lines of a paragraph or of a column do.
QList<qsizetype> blocksOf(const QList<Line> &lines)
{
    const double lineGap = PdfLines::lineGap(lines);
    QList<qsizetype> blocks;
    qsizetype block = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool stacks = false;
        if (i > 0) {
            const Line &above = lines[i - 1];
            const Line &line = lines[i];
            const double height = minHeight(above, line);
            stacks = line.box.top() >= above.box.top() + 0.5 * height &&
                     line.box.top() - above.box.bottom() <= lineGap + 0.5 * height &&
                     PdfLines::overlapHorizontally(above, line);
        }
        if (!stacks) ++block;
        blocks.append(block);
    }
    return blocks;
}

// Prose: two lines or more, at least half of them of four words or more.
QList<bool> proseBlocks(const QList<Line> &lines, const QList<qsizetype> &blocks)
{
    const qsizetype count = blocks.isEmpty() ? 0 : blocks.constLast() + 1;
    QList<int> size(count, 0);
    QList<int> wordy(count, 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ++size[blocks[i]];
        if (lines[i].text.count(QLatin1Char(' ')) >= 3) ++wordy[blocks[i]];
    }
    QList<bool> prose(count);
    for (qsizetype block = 0; block < count; ++block)
        prose[block] = size[block] >= 2 && 2 * wordy[block] >= size[block];
    return prose;
}

// The nearest line to the right on the same baseline, when this line is also its nearest on the left.
qsizetype rightNeighbour(const QList<Line> &lines, qsizetype i)
{
    constexpr double touching = 1.0;
    const auto nearest = [&](qsizetype from, bool rightwards) {
        qsizetype best = -1;
        for (qsizetype k = 0; k < lines.size(); ++k) {
            if (k == from || !PdfLines::shareBaseline(lines[from], lines[k])) continue;
            const Line &left = rightwards ? lines[from] : lines[k];
            const Line &right = rightwards ? lines[k] : lines[from];
            if (right.box.left() < left.box.right() - touching) continue;
            if (best < 0 || (rightwards ? lines[k].box.left() < lines[best].box.left()
                                        : lines[k].box.right() > lines[best].box.right()))
                best = k;
        }
        return best;
    };
    const qsizetype right = nearest(i, true);
    return right >= 0 && nearest(right, false) == i ? right : -1;
}

// Cells of one table row read column by column share their baseline exactly, as one font's lines on a grid.
bool levelWith(const Line &a, const Line &b)
{
    const double tolerance = 0.2 * minHeight(a, b);
    return std::abs(a.box.top() - b.box.top()) <= tolerance && std::abs(a.box.bottom() - b.box.bottom()) <= tolerance;
}

QList<Link> linksOf(const QList<Line> &lines)
{
    const QList<qsizetype> blocks = blocksOf(lines);
    const QList<bool> prose = proseBlocks(lines, blocks);
    QList<Link> links(lines.size());
    QList<qsizetype> gridCandidates;
    QList<bool> partnered(lines.size(), false);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype j = rightNeighbour(lines, i);
        if (j < 0) continue;
        const double gap = lines[j].box.left() - lines[i].box.right();
        const double height = minHeight(lines[i], lines[j]);
        if (PdfLines::isListMarker(lines[i].text) &&
            gap <= 3 * std::max(lines[i].box.height(), lines[j].box.height())) {
            links[i] = {j, Join::space};
            continue;
        }
        if (prose[blocks[i]] || prose[blocks[j]]) continue;
        if (std::abs(i - j) == 1) {
            links[i] = {j, gap < height ? Join::space : Join::tab};
        } else if (levelWith(lines[i], lines[j])) {
            gridCandidates.append(i);
        } else {
            continue;
        }
        partnered[i] = partnered[j] = true;
    }

    // A table read column by column: its columns' blocks meet other blocks on (nearly) every line. Two single
    // lines that happen to share a baseline far apart in reading order are no table.
    const qsizetype blockCount = blocks.isEmpty() ? 0 : blocks.constLast() + 1;
    QList<int> size(blockCount, 0);
    QList<int> partners(blockCount, 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ++size[blocks[i]];
        if (partnered[i]) ++partners[blocks[i]];
    }
    const auto tabular = [&](qsizetype block) {
        return size[block] == 1 ? partners[block] == 1 : partners[block] >= 2 && partners[block] >= size[block] - 1;
    };
    for (const qsizetype i : std::as_const(gridCandidates)) {
        const qsizetype j = rightNeighbour(lines, i);
        if (tabular(blocks[i]) && tabular(blocks[j]) && (size[blocks[i]] >= 2 || size[blocks[j]] >= 2))
            links[i] = {j, Join::tab};
    }
    return links;
}

} // namespace

QList<Line> rows(const QList<Line> &lines)
{
    const QList<Link> links = linksOf(lines);
    QList<bool> joinedFromLeft(lines.size(), false);
    for (const Link &link : links)
        if (link.right >= 0) joinedFromLeft[link.right] = true;

    // Each row, built from its leftmost piece, goes where its first piece stands in reading order.
    QList<qsizetype> rowAt(lines.size(), -1);
    QList<Line> joined;
    QList<bool> inRow(lines.size(), false);
    for (qsizetype first = 0; first < lines.size(); ++first) {
        if (joinedFromLeft[first] || links[first].right < 0) continue;
        Line row = lines[first];
        qsizetype place = -1;
        for (qsizetype piece = first;; piece = links[piece].right) {
            inRow[piece] = true;
            const Link &link = links[piece];
            const bool marker = link.join == Join::space && PdfLines::isListMarker(lines[piece].text);
            if (!marker && (place < 0 || piece < place)) place = piece;
            if (link.right < 0) break;
            row.text += (link.join == Join::tab ? QLatin1Char('\t') : QLatin1Char(' ')) + lines[link.right].text;
            row.box = row.box.united(lines[link.right].box);
        }
        rowAt[place] = joined.size();
        joined.append(row);
    }

    QList<Line> result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (rowAt[i] >= 0)
            result.append(joined[rowAt[i]]);
        else if (!inRow[i])
            result.append(lines[i]);
    }
    return result;
}

} // namespace PdfPageRows
