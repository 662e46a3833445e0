#include "knowledge/DocumentTextExtractor.h"

#include "support/PdfText.h"
#include "support/RegularFile.h"
#include "support/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>

namespace DocumentTextExtractor {

namespace {

using Failure = std::unexpected<ExtractError>;

std::expected<QString, ExtractError> nonEmpty(const QString &text)
{
    QString trimmed = Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
    if (trimmed.isEmpty()) return Failure(ExtractError{ExtractError::Kind::empty, {}});
    return trimmed;
}

std::expected<QString, ExtractError> readPdf(const QString &path)
{
    const auto pages = PdfText::pages(path);
    if (!pages) return Failure(ExtractError{ExtractError::Kind::readFailed, QStringLiteral("Could not open PDF.")});
    QStringList withText;
    for (const QString &page : *pages)
        if (!page.isEmpty()) withText.append(page);
    return nonEmpty(withText.join(QLatin1Char('\n')));
}

std::expected<QString, ExtractError> readPlainText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(
            ExtractError{ExtractError::Kind::readFailed, QStringLiteral("The file “%1” couldn’t be opened: %2")
                                                             .arg(QFileInfo(path).fileName(), file.errorString())});
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return Failure(ExtractError{ExtractError::Kind::readFailed,
                                    QStringLiteral("The file “%1” couldn’t be read because it isn’t UTF-8 text.")
                                        .arg(QFileInfo(path).fileName())});
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return nonEmpty(text);
}

} // namespace

QString ExtractError::description() const
{
    switch (kind) {
    case Kind::readFailed:
        return message;
    case Kind::unsupportedType:
        return QStringLiteral("Unsupported file type. Use PDF, TXT, or Markdown.");
    case Kind::empty:
        return QStringLiteral("No text found in this document.");
    }
    return message;
}

std::expected<QString, ExtractError> extractText(const QString &path)
{
    // Only a regular file is opened: a named pipe would hold the import for good, and a device is never read.
    if (const RegularFile::Entry entry = RegularFile::look(path); entry.inTheWay())
        return Failure(
            ExtractError{ExtractError::Kind::readFailed,
                         QStringLiteral("The file “%1” couldn’t be opened: %2.")
                             .arg(QFileInfo(path).fileName(), RegularFile::notAFile(QStringLiteral("it"), entry))});
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf")) return readPdf(path);
    if (QStringList{"md", "markdown", "txt", "text"}.contains(extension)) return readPlainText(path);
    if (!extension.isEmpty()) {
        // Only the name decides, never the content: a PDF named ".txt" is read as text.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (type.inherits(QStringLiteral("application/pdf"))) return readPdf(path);
    }
    return Failure(ExtractError{ExtractError::Kind::unsupportedType, {}});
}

} // namespace DocumentTextExtractor
