#include "support/PdfPageFurniture.h"

#include "support/PdfLines.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace PdfPageFurniture {

namespace {

using PdfPageLayout::Line;

struct Place {
    qsizetype page;
    qsizetype line;
};

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool samePlace(const Line &a, const Line &b)
{
    return std::abs(a.box.top() - b.box.top()) <= 0.5 * std::min(a.box.height(), b.box.height()) &&
           PdfLines::overlapHorizontally(a, b);
}

// What a line's text is compared by across pages: the text itself, and for each number in it the text
// without that number together with the number's distance from the page's index, which a page number
// keeps from page to page.
QStringList keysOf(const QString &text, qsizetype page)
{
    QStringList keys{QLatin1Char('=') + text};
    for (qsizetype start = 0; start < text.size();) {
        if (!isAsciiDigit(text[start])) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < text.size() && isAsciiDigit(text[end]))
            ++end;
        if (end - start <= 6) {
            const qint64 distance = text.mid(start, end - start).toLongLong() - page;
            keys.append(QStringLiteral("#%1:").arg(distance) + text.left(start) + QChar(0x1F) + text.mid(end));
        }
        start = end;
    }
    return keys;
}

bool isLoneNumber(const QString &text)
{
    return !text.isEmpty() && text.size() <= 4 && std::all_of(text.cbegin(), text.cend(), isAsciiDigit);
}

} // namespace

QList<QList<Line>> withoutFurniture(const QList<QList<Line>> &pages)
{
    const auto pagesWithText = std::count_if(pages.cbegin(), pages.cend(), [](const auto &l) { return !l.isEmpty(); });
    const auto onMostPages = [&](qsizetype count) { return count >= 2 && 2 * count > pagesWithText; };

    QHash<QString, QList<Place>> places; // each key's lines, in page order
    for (qsizetype page = 0; page < pages.size(); ++page)
        for (qsizetype line = 0; line < pages[page].size(); ++line)
            for (const QString &key : keysOf(pages[page][line].text, page))
                places[key].append({page, line});

    // Whether a line with the same text stands at the same place on most pages. Asked only of the lines at a
    // page's edges: a text as common as "}" may stand on every page many times.
    const auto lineAt = [&](const Place &place) -> const Line & { return pages[place.page][place.line]; };
    const auto repeated = [&](qsizetype page, qsizetype line) {
        const Place here{page, line};
        for (const QString &key : keysOf(lineAt(here).text, page)) {
            const QList<Place> &at = *places.constFind(key);
            if (!onMostPages(at.constLast().page - at.constFirst().page + 1)) continue;
            qsizetype pagesHere = 0;
            qsizetype lastPage = -1;
            for (const Place &there : at) {
                if (there.page == lastPage || !samePlace(lineAt(here), lineAt(there))) continue;
                ++pagesHere;
                lastPage = there.page;
            }
            if (onMostPages(pagesHere)) return true;
        }
        return false;
    };

    // Furniture stands at the page's edges: peel rows off the top and the bottom while they are furniture.
    QList<QList<Line>> result;
    for (qsizetype page = 0; page < pages.size(); ++page) {
        const QList<Line> &lines = pages[page];
        QList<qsizetype> kept(lines.size());
        std::iota(kept.begin(), kept.end(), 0);
        for (const bool fromTop : {true, false}) {
            while (!kept.isEmpty()) {
                const qsizetype edge = *std::min_element(kept.cbegin(), kept.cend(), [&](qsizetype a, qsizetype b) {
                    return fromTop ? lines[a].box.top() < lines[b].box.top()
                                   : lines[a].box.bottom() > lines[b].box.bottom();
                });
                const auto inEdgeRow = [&](qsizetype i) { return PdfLines::shareBaseline(lines[i], lines[edge]); };
                const auto before = kept.size();
                kept.removeIf([&](qsizetype i) { return inEdgeRow(i) && repeated(page, i); });
                if (kept.size() == before) {
                    if (std::count_if(kept.cbegin(), kept.cend(), inEdgeRow) != 1 || !isLoneNumber(lines[edge].text))
                        break;
                    kept.removeOne(edge);
                }
            }
        }
        QList<Line> content;
        for (const qsizetype line : std::as_const(kept))
            content.append(lines[line]);
        result.append(content);
    }
    return result;
}

} // namespace PdfPageFurniture
