/*
 * Measures spacing and overlap from line boxes, and tells list markers and table rows from the
 * text alone. Both list tests rest on markerLength, so they agree on what a marker is; vertical
 * tolerances scale with line height, not fixed points.
 */
#include "support/PdfLines.h"

#include <algorithm>

namespace PdfLines {

namespace {

// How many characters a list marker takes at the start of `text`: a bullet, or up to three digits or one
// letter followed by "." or ")"; 0 when it starts with none.
qsizetype markerLength(const QString &text)
{
    static const QString bullets = QStringLiteral("•◦▪▫‣●○■□–—*·-");
    if (!text.isEmpty() && bullets.contains(text[0])) return 1;
    qsizetype digits = 0;
    while (digits < text.size() && digits < 3 && text[digits].isDigit())
        ++digits;
    // Digits win over a letter, and a fourth digit stands where the "." or ")" must be, so "2024."
    // gives 0.
    const qsizetype label = digits > 0 ? digits : (!text.isEmpty() && text[0].isLetter() ? 1 : 0);
    if (label > 0 && text.size() > label && (text[label] == QLatin1Char('.') || text[label] == QLatin1Char(')')))
        return label + 1;
    return 0;
}

} // namespace

double lineGap(const QList<PdfPageLayout::Line> &lines)
{
    QList<double> gaps;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Only a line starting at or below the middle of the one before counts, which leaves out
        // pieces of one row and jumps up to a next column.
        if (lines[i].box.top() >= lines[i - 1].box.bottom() - 0.5 * lines[i - 1].box.height())
            gaps.append(std::max(0.0, lines[i].box.top() - lines[i - 1].box.bottom()));
    }
    if (gaps.isEmpty()) return 0;
    std::sort(gaps.begin(), gaps.end());
    // Gaps 2, 2, 10, 10 give index 1, so 2; up to three gaps give the smallest.
    return gaps[gaps.size() / 4];
}

double characterWidth(const PdfPageLayout::Line &line)
{
    return line.text.isEmpty() ? line.box.height() / 2 : line.box.width() / double(line.text.size());
}

bool shareBaseline(const PdfPageLayout::Line &a, const PdfPageLayout::Line &b)
{
    return std::abs(a.box.center().y() - b.box.center().y()) <= 0.5 * std::min(a.box.height(), b.box.height());
}

bool overlapHorizontally(const PdfPageLayout::Line &a, const PdfPageLayout::Line &b)
{
    return a.box.left() < b.box.right() && b.box.left() < a.box.right();
}

bool isListMarker(const QString &text)
{
    return !text.isEmpty() && markerLength(text) == text.size();
}

bool startsListItem(const QString &text)
{
    const qsizetype marker = markerLength(text);
    // Needs text after the space: "2. x" passes, "2." and "-5" do not.
    return marker > 0 && text.size() > marker + 1 && text[marker].isSpace();
}

bool isTableRow(const PdfPageLayout::Line &line)
{
    return line.text.contains(QLatin1Char('\t'));
}

} // namespace PdfLines
