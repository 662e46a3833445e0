/*
 * Turns a document's bytes into plain text, choosing the reader by file extension and not by
 * content. Each reader returns either the text or a message fit for the client, and
 * extractDocumentText applies one last check to whichever result it gets. DOCX takes two steps:
 * libarchive unpacks the main part in memory, then an XML reader collects its text.
 */
#include "devcloud/DocumentTextExtraction.h"

#include "support/PdfText.h"

#include <QStringDecoder>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace devcloud {

namespace {

// A DOCX's main part unpacks to a few times its packed size; far more is a zip bomb.
constexpr qsizetype maxDocumentXmlBytes = 64 * 1024 * 1024;

std::expected<QString, QString> utf8Text(const QByteArray &bytes)
{
    // Stateless makes an incomplete sequence at the end an error, so a file cut off after a lone
    // 0xC3 byte is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::unexpected(QStringLiteral("The document is not UTF-8 text."));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

std::expected<QString, QString> pdfText(const QByteArray &bytes)
{
    const QString unreadable = QStringLiteral("The PDF could not be read.");
    // The PDF text helper reads files.
    QTemporaryFile file;
    // The flush matters because the helper opens the file by name and would miss bytes still in
    // this object's buffer. The file is removed when this function returns.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) return std::unexpected(unreadable);
    const auto pages = PdfText::pages(file.fileName());
    if (!pages) return std::unexpected(unreadable);
    return pages->join(QLatin1Char('\n'));
}

std::expected<QByteArray, QString> zipEntry(const QByteArray &zip, const char *wanted)
{
    const QString unreadable = QStringLiteral("The DOCX could not be read.");
    const std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip_seekable(reader.get());
    if (archive_read_open_memory(reader.get(), zip.constData(), size_t(zip.size())) != ARCHIVE_OK)
        return std::unexpected(unreadable);
    archive_entry *entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        // The name must match exactly. qstrcmp also accepts a null name, which an entry may have.
        if (qstrcmp(archive_entry_pathname(entry), wanted) != 0) continue;
        QByteArray data;
        char buffer[64 * 1024];
        la_ssize_t count = 0;
        while ((count = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) {
            data.append(buffer, count);
            // Checked on unpacked bytes as they arrive, so the data exceeds the limit by at most
            // one 64 KiB buffer before reading stops.
            if (data.size() > maxDocumentXmlBytes) return std::unexpected(unreadable);
        }
        if (count < 0) return std::unexpected(unreadable);
        return data;
    }
    // Reached when the archive ends, or a header fails, before the wanted entry is found.
    return std::unexpected(unreadable);
}

std::expected<QString, QString> docxText(const QByteArray &bytes)
{
    const auto xml = zipEntry(bytes, "word/document.xml");
    if (!xml) return std::unexpected(xml.error());
    const QString wordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    QXmlStreamReader reader(*xml);
    QString text;
    while (!reader.atEnd()) {
        reader.readNext();
        // Other vocabularies inside the part reuse short names such as "t", so the namespace is
        // compared before the name.
        if (reader.namespaceUri() != wordNamespace) continue;
        if (reader.isStartElement()) {
            if (reader.name() == u"t")
                text += reader.readElementText();
            else if (reader.name() == u"tab")
                text += QLatin1Char('\t');
            else if (reader.name() == u"br" || reader.name() == u"cr")
                text += QLatin1Char('\n');
        } else if (reader.isEndElement() && reader.name() == u"p") {
            // Each paragraph ends its line: "Hi", a tab and "you" in one paragraph give
            // "Hi\tyou\n".
            text += QLatin1Char('\n');
        }
    }
    // Malformed XML also ends the loop, so without this check the text read so far would pass as
    // the whole document.
    if (reader.hasError()) return std::unexpected(QStringLiteral("The DOCX could not be read."));
    return text;
}

} // namespace

std::expected<QString, QString> extractDocumentText(const QByteArray &bytes, const QString &extension)
{
    const QString type = extension.toLower();
    std::expected<QString, QString> text = std::unexpected(QStringLiteral("Unsupported document type."));
    if (type == u"txt" || type == u"md" || type == u"markdown")
        text = utf8Text(bytes);
    else if (type == u"pdf")
        text = pdfText(bytes);
    else if (type == u"docx")
        text = docxText(bytes);
    // A document of only white space is refused, but text that passes is returned untrimmed.
    if (text && text->trimmed().isEmpty()) return std::unexpected(QStringLiteral("The document has no text."));
    return text;
}

} // namespace devcloud
