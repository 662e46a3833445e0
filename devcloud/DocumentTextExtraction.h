#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace devcloud {

// The text of a meeting document, by its file name extension: plain text and Markdown as UTF-8, PDF through
// PdfText (ligatures normalised with NFKC), DOCX from the paragraphs of its word/document.xml. An error text
// the service answers with when the bytes are not such a document.
std::expected<QString, QString> extractDocumentText(const QByteArray &bytes, const QString &extension);

} // namespace devcloud
