#include "support/PdfPageLayout.h"

#include <algorithm>
#include <utility>

namespace PdfPageLayout {

namespace {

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
            if (other.box.left() >= line.box.right() || other.box.right() <= line.box.left()) continue;
            left = std::min(left, other.box.left());
            right = std::max(right, other.box.right());
        }
        return {left, right};
    }
};

PageLines pageOf(const QList<Line> &lines)
{
    PageLines page{&lines, 0};
    QList<double> gaps;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].box.top() >= lines[i - 1].box.bottom() - 0.5 * lines[i - 1].box.height())
            gaps.append(std::max(0.0, lines[i].box.top() - lines[i - 1].box.bottom()));
    }
    // The lower quartile: on a page of short paragraphs, half the gaps may be paragraph gaps.
    if (!gaps.isEmpty()) {
        std::sort(gaps.begin(), gaps.end());
        page.lineGap = gaps[gaps.size() / 4];
    }
    return page;
}

double characterWidth(const Line &line)
{
    return line.text.isEmpty() ? line.box.height() / 2 : line.box.width() / double(line.text.size());
}

// A bullet ("• ", "- ", "* ") or a number or letter with "." or ")" ("2. ", "b) "), then a space.
bool startsListItem(const QString &text)
{
    static const QString bullets = QStringLiteral("•◦▪▫‣●○■□–—*·-");
    if (text.size() >= 2 && bullets.contains(text[0]) && text[1].isSpace()) return true;
    qsizetype digits = 0;
    while (digits < text.size() && digits < 3 && text[digits].isDigit())
        ++digits;
    const qsizetype label = digits > 0 ? digits : (!text.isEmpty() && text[0].isLetter() ? 1 : 0);
    return label > 0 && text.size() > label + 1 &&
           (text[label] == QLatin1Char('.') || text[label] == QLatin1Char(')')) && text[label + 1].isSpace();
}

// The line stops short of its column's right edge by more than the next line's first word and a space.
bool endsShort(const Line &previous, const PageLines &previousPage, const Line &next)
{
    const qsizetype space = next.text.indexOf(QLatin1Char(' '));
    const qsizetype firstWord = space < 0 ? next.text.size() : space;
    return previous.box.right() + characterWidth(next) * double(firstWord + 2) < previousPage.columnOf(previous).second;
}

bool startsParagraph(const Line &previous, const PageLines &previousPage, const Line &line)
{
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
    QStringList texts;
    // The last line so far and its page, for the break between pages.
    const Line *lastLine = nullptr;
    PageLines lastPage;
    qsizetype lastText = -1;
    for (const QList<Line> &lines : pages) {
        const PageLines page = pageOf(lines);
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
