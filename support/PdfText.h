#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The text layer of a PDF file, one text per page in page order, with its paragraph breaks read from the
// layout (PdfPageLayout): lines of a paragraph joined by "\n", paragraphs by "\n\n", a table's row one line
// with its cells apart by tabs, and a page whose last paragraph ends on it ending in "\n"; running headers,
// footers and page numbers left out. Ligatures and other compatibility characters are unfolded (NFKC), so
// "ﬁ" reads as "fi". Blocking; safe on any thread.
namespace PdfText {

// Nothing when the file cannot be opened as a PDF (also one locked by a password). `stopped` is asked between
// pages: once it says true, no further page is read.
std::optional<QStringList> pages(const QString &path, const std::function<bool()> &stopped = {});

} // namespace PdfText
