/*
 * Sorts the recognised lines by vertical centre, cuts that list into rows, each measured from its
 * first line, and sorts a row by left edge before its texts join the result.
 */
#include "screen/OCRLineOrder.h"

#include <algorithm>
#include <cmath>

namespace OCRLineOrder {
namespace {

// Twice the box's vertical centre: whole pixels, so the tolerance compares exactly.
int doubledCentreY(const RecognizedLine &line)
{
    return 2 * line.box.top() + line.box.height();
}

} // namespace

QStringList readingOrder(QList<RecognizedLine> lines, int imageHeight)
{
    std::stable_sort(lines.begin(), lines.end(), [](const RecognizedLine &a, const RecognizedLine &b) {
        return doubledCentreY(a) < doubledCentreY(b);
    });
    // |Δcentre| <= height / 50, in doubled centres: |Δ| * 25 <= height.
    const auto sameRow = [imageHeight](const RecognizedLine &a, const RecognizedLine &b) {
        // With a height of 1000, doubled centres 40 apart give 40 * 25 = 1000 and share a row; 41
        // gives 1025 and does not.
        return qint64(std::abs(doubledCentreY(a) - doubledCentreY(b))) * (rowToleranceDivisor / 2) <= imageHeight;
    };
    QStringList ordered;
    for (qsizetype start = 0; start < lines.size();) {
        qsizetype end = start + 1;
        // The row's first line is the measure, not the previous line, so slanting lines cannot
        // chain into one row.
        while (end < lines.size() && sameRow(lines[end], lines[start]))
            ++end;
        std::stable_sort(lines.begin() + start, lines.begin() + end,
                         [](const RecognizedLine &a, const RecognizedLine &b) { return a.box.left() < b.box.left(); });
        for (qsizetype i = start; i < end; ++i)
            ordered.append(lines[i].text);
        start = end;
    }
    return ordered;
}

} // namespace OCRLineOrder
