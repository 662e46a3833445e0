#include "screen/OCRLineOrder.h"

#include <algorithm>
#include <cmath>

namespace OCRLineOrder {
namespace {

double centreY(const RecognizedLine &line)
{
    return line.box.top() + line.box.height() / 2.0;
}

} // namespace

QStringList readingOrder(QList<RecognizedLine> lines, int imageHeight)
{
    std::stable_sort(lines.begin(), lines.end(),
                     [](const RecognizedLine &a, const RecognizedLine &b) { return centreY(a) < centreY(b); });
    const double tolerance = rowTolerance * imageHeight;
    QStringList ordered;
    for (qsizetype start = 0; start < lines.size();) {
        qsizetype end = start + 1;
        while (end < lines.size() && std::abs(centreY(lines[end]) - centreY(lines[start])) < tolerance)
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
