#pragma once

#include "support/PdfPageLayout.h"

#include <functional>

// The part of PdfText that needs the PDF library, built as a module of its own (libquillet-pdf.so) that
// PdfText opens on the first PDF: the library and the dozen it brings (NSS, image formats, colour
// management) cost megabytes of resident memory at launch, for an import most sessions never make.
namespace PdfPageReader {

inline constexpr auto moduleFileName = "libquillet-pdf.so";
inline constexpr auto entryPoint = "quillet_pdf_page_lines";

// The module's entry point: the text lines of every page, in page order; false when the file cannot be
// opened as a PDF (also one locked by a password). Pages are read while `stopped` (when set) says false.
using PageLines = bool (*)(const QString &path, QList<QList<PdfPageLayout::Line>> &pages,
                           const std::function<bool()> &stopped);

} // namespace PdfPageReader
