/*
 * Orders fixes by pattern length, counting each pattern's graphemes once beforehand instead of in
 * every comparison, then moves the fixes out of the list and back in sorted order.
 */
#include "transcription/HomophoneFix.h"

#include "support/Text.h"

#include <algorithm>

void sortLongestPatternFirst(QList<HomophoneFix> &fixes)
{
    QList<std::pair<int, HomophoneFix>> measured;
    measured.reserve(fixes.size());
    for (HomophoneFix &fix : fixes)
        measured.append({Text::graphemeCount(fix.pattern), std::move(fix)});
    std::stable_sort(measured.begin(), measured.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    fixes.clear();
    for (auto &[length, fix] : measured)
        fixes.append(std::move(fix));
}
