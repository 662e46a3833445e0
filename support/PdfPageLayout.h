#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

// Turns the text lines of a PDF's pages, with where each sits on its page, into text with paragraph
// breaks. A PDF stores no paragraphs, only placed glyphs; the breaks are read from the layout as a reader
// sees them: a larger gap than the page's line spacing, a line moving back up (the next column), a first
// line indented from the line before, a list marker, and a line that ends where the next line's first word
// would still have fitted. The page's furniture (running headers and footers, page numbers) is left out
// first (PdfPageFurniture), and the pieces of a row joined (PdfPageRows): a list marker with its item, a
// table's cells. Pure: no PDF library involved.
namespace PdfPageLayout {

struct Line {
    QString text; // the words of one line, trimmed
    QRectF box;   // in page points, y growing downwards
};

// One text per page: the lines of a paragraph joined by "\n", paragraphs by "\n\n"; a table is a paragraph
// of its own, a row to a line, its cells apart by tabs. A page whose last paragraph ends on it (the next page
// opens a new one) ends in "\n", so pages joined by one line feed keep that break; a paragraph that runs on
// to the next page does not. A page without lines gives "".
QStringList pageTexts(const QList<QList<Line>> &pages);

} // namespace PdfPageLayout
