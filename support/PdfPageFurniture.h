#pragma once

#include "support/PdfPageLayout.h"

#include <QList>

// Running headers, footers and page numbers: text that belongs to the page, not to what is written on it.
// Furniture stands at a page's top or bottom, with only other furniture between it and the edge; there a line
// is furniture when a line with the same text stands at the same place on most pages (more than half of the
// pages with text, two at least), its text counting as the same when it differs only in a number that grows
// with the page ("Page 3 of 12", "Page 4 of 12"), or when it is a lone number. Pure.
namespace PdfPageFurniture {

// The pages, in order, with their furniture left out.
QList<QList<PdfPageLayout::Line>> withoutFurniture(const QList<QList<PdfPageLayout::Line>> &pages);

} // namespace PdfPageFurniture
