#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The text layer of a PDF file through QtPdf, one text per page in page order. Line breaks inside a page come
// as "\n" (QtPdf gives "\r\n"), and ligatures and other compatibility characters are unfolded (NFKC), so
// "ﬁ" reads as "fi". Blocking; safe on any thread.
namespace PdfText {

// Nothing when the file cannot be opened as a PDF.
std::optional<QStringList> pages(const QString &path);

} // namespace PdfText
