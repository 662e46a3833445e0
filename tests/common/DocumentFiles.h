/*
 * Builds documents entirely in memory and returns their bytes. docx() writes minimal XML and packs
 * it with zip(), while pdf() draws through Qt and stands on its own.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <utility>

// Small real documents for extraction tests (link Quillet::libarchive; PDFs need a QGuiApplication).
namespace DocumentFiles {

// A zip archive holding `entries` (name, bytes), deflated.
inline QByteArray zip(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    // libarchive writes into a fixed buffer that cannot grow, so room for headers is reserved up
    // front: one entry with a 10-byte name and 1000 bytes of data gets 4096 + 10 + 1000 + 256 =
    // 5362.
    qsizetype capacity = 4096;
    for (const auto &entry : entries)
        capacity += entry.first.size() + entry.second.size() + 256;
    QByteArray out(capacity, '\0');
    size_t used = 0;
    const std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    archive_write_open_memory(writer.get(), out.data(), size_t(out.size()), &used);
    for (const auto &[name, bytes] : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, bytes.size());
        archive_write_header(writer.get(), entry);
        archive_write_data(writer.get(), bytes.constData(), size_t(bytes.size()));
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so `used` is final only after it; the resize
    // then drops the unused tail.
    archive_write_close(writer.get());
    out.resize(qsizetype(used));
    return out;
}

// A DOCX whose body holds `paragraphs`; a paragraph's "\t" becomes a tab element.
inline QByteArray docx(const QStringList &paragraphs)
{
    QByteArray body;
    for (const QString &paragraph : paragraphs) {
        body += "<w:p><w:r>";
        // "a\tb" splits into two text elements with a tab element between them; a leading tab
        // gives an empty text element first.
        const QStringList pieces = paragraph.split(QLatin1Char('\t'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) body += "<w:tab/>";
            body += "<w:t xml:space=\"preserve\">" + pieces.at(i).toHtmlEscaped().toUtf8() + "</w:t>";
        }
        body += "</w:r></w:p>";
    }
    const QByteArray document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + "</w:body></w:document>";
    return zip({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document}});
}

// A one-page PDF with `text` on one line.
inline QByteArray pdf(const QString &text)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The scope ends the painter first and then the writer, which completes the PDF before the
        // buffer is read.
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        // At the writer's default 1200 dpi, y = 300 puts the baseline a quarter inch down, leaving
        // room for 12-point text, which is 200 units high.
        painter.drawText(QPointF(100, 300), text);
    }
    return buffer.data();
}

} // namespace DocumentFiles
