#pragma once

#include "support/PdfPageLayout.h"

#include <QList>

// The pieces of one row of a page made one line again. The PDF library hands over a list marker set apart
// from its item, or a table's cells, as lines of their own, and a table often column by column; but a
// marker and its item are one line, and so is a table's row. Pieces on one baseline are joined when
// - the left one is a list marker close to its item (joined by a space: "• item"), or
// - neither stands in a block of prose (stacked lines of four words or more, as a column of text is:
//   two columns side by side stay apart) and the library read them one after the other, or they stand in
//   columns whose lines meet row by row (a table read column by column). The cells of a table's row are
//   joined by a tab; pieces as close as the words of a line by a space.
// Pure.
namespace PdfPageRows {

// The page's lines in reading order with the pieces of each row joined, in the place of its first piece
// (of the item, for a list marker). Lines that join nothing are passed on as they are.
QList<PdfPageLayout::Line> rows(const QList<PdfPageLayout::Line> &lines);

} // namespace PdfPageRows
