#include "support/PdfPageLayout.h"

#include "support/PdfLines.h"
#include "support/PdfPageFurniture.h"
#include "support/PdfPageRows.h"

#include <algorithm>
#include <utility>

namespace PdfPageLayout {

namespace {

using PdfLines::characterWidth;
using PdfLines::isTableRow;
using PdfLines::startsListItem;

// One page's lines and the usual gap between them.
struct PageLines {
    const QList<Line> *lines = nullptr;
    double lineGap = 0;

    // The left and right edges of the text column a line stands in: how far the page's lines that share
    // some of its width reach. Two columns side by side each have their own.
    std::pair<double, double> columnOf(const Line &line) const
    {
        double left = line.box.left();
        double right = line.box.right();
        for (const Line &other : *lines) {
            if (!PdfLines::overlapHorizontally(line, other)) continue;
            left = std::min(left, other.box.left());
            right = std::max(right, other.box.right());
        }
        return {left, right};
    }
};

// The line stops short of its column's right edge by more than the next line's first word and a space.
bool endsShort(const Line &previous, const PageLines &previousPage, const Line &next)
{
    const qsizetype space = next.text.indexOf(QLatin1Char(' '));
    const qsizetype firstWord = space < 0 ? next.text.size() : space;
    return previous.box.right() + characterWidth(next) * double(firstWord + 2) < previousPage.columnOf(previous).second;
}

// Whether `line` opens a paragraph after `previous`, wherever on the page it stands. A table is a paragraph of
// its own, its rows one line each.
bool startsParagraph(const Line &previous, const PageLines &previousPage, const Line &line)
{
    if (isTableRow(previous) || isTableRow(line)) return isTableRow(previous) != isTableRow(line);
    if (startsListItem(line.text)) return true;
    const double width = std::max(characterWidth(previous), characterWidth(line));
    const bool previousAtMargin = previous.box.left() <= previousPage.columnOf(previous).first + width;
    if (previousAtMargin && !startsListItem(previous.text) && line.box.left() > previous.box.left() + 1.5 * width)
        return true;
    return endsShort(previous, previousPage, line);
}

bool breaksWithinPage(const Line &previous, const Line &line, const PageLines &page)
{
    const double height = std::min(previous.box.height(), line.box.height());
    if (line.box.top() < previous.box.top() - 0.5 * height) return true; // back up: the next column or block
    if (line.box.top() - previous.box.bottom() > page.lineGap + 0.5 * height) return true;
    return startsParagraph(previous, page, line);
}

} // namespace

QStringList pageTexts(const QList<QList<Line>> &pages)
{
    QList<QList<Line>> content;
    for (const QList<Line> &lines : PdfPageFurniture::withoutFurniture(pages))
        content.append(PdfPageRows::rows(lines));

    QStringList texts;
    // The last line so far and its page, for the break between pages.
    const Line *lastLine = nullptr;
    PageLines lastPage;
    qsizetype lastText = -1;
    for (const QList<Line> &lines : std::as_const(content)) {
        const PageLines page{&lines, PdfLines::lineGap(lines)};
        QString text;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                text.append(breaksWithinPage(lines[i - 1], lines[i], page) ? QLatin1String("\n\n")
                                                                           : QLatin1String("\n"));
            else if (lastLine && startsParagraph(*lastLine, lastPage, lines[i]))
                texts[lastText].append(QLatin1Char('\n'));
            text.append(lines[i].text);
        }
        texts.append(text);
        if (!lines.isEmpty()) {
            lastLine = &lines.constLast();
            lastPage = page;
            lastText = texts.size() - 1;
        }
    }
    return texts;
}

} // namespace PdfPageLayout
