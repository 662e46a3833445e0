#pragma once

#include "support/PdfPageLayout.h"

#include <QList>
#include <QString>

// What one text line of a PDF page tells about its neighbours: the measures the page's layout is read by.
namespace PdfLines {

// The usual gap between a page's lines, from a line's bottom to the next one's top (the lower quartile:
// on a page of short paragraphs, half the gaps may be paragraph gaps).
double lineGap(const QList<PdfPageLayout::Line> &lines);

double characterWidth(const PdfPageLayout::Line &line);

// On one baseline: each line's middle lies within half the smaller height of the other's.
bool shareBaseline(const PdfPageLayout::Line &a, const PdfPageLayout::Line &b);

// Side by side or above each other in the same stretch of the page.
bool overlapHorizontally(const PdfPageLayout::Line &a, const PdfPageLayout::Line &b);

// A bullet ("•", "-", "*") or a number or letter with "." or ")" ("2.", "b)"): the whole of `text`.
bool isListMarker(const QString &text);
// A list marker, then a space.
bool startsListItem(const QString &text);

// A table's row: its cells joined by tabs (PdfPageRows).
bool isTableRow(const PdfPageLayout::Line &line);

} // namespace PdfLines
