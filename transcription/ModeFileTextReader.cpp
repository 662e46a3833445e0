/*
 * Turns file paths into texts for the caller. Each path goes to the PDF or plain reader by suffix
 * or detected type, and drops out if that gives no text. The background variant runs the same
 * blocking loop on a pool thread and delivers the list through a future.
 */
#include "transcription/ModeFileTextReader.h"

#include "support/PdfText.h"
#include "support/RegularFile.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace {

std::optional<QString> pdfText(const QString &path)
{
    const auto pages = PdfText::pages(path);
    if (!pages) return std::nullopt;
    return pages->join(QLatin1Char('\n'));
}

std::optional<QString> plainText(const QString &path)
{
    const auto bytes = RegularFile::read(path);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<QString> fileText(const QString &path)
{
    // A named pipe or a device attached to a mode is never opened.
    if (!RegularFile::look(path).isRegular()) return std::nullopt;
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    std::optional<QString> text;
    // Suffix or detected type is enough, and PDF is tested first, so a file matching both is read
    // as PDF; one matching neither leaves `text` unset.
    if (suffix == QLatin1String("pdf") || type.inherits(QStringLiteral("application/pdf")))
        text = pdfText(path);
    else if (QStringList{"md", "markdown", "txt", "text"}.contains(suffix) ||
             type.inherits(QStringLiteral("text/plain")))
        text = plainText(path);
    // Trimming serves only this test; the text returned keeps its outer white space.
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    return text;
}

} // namespace

namespace ModeFileTextReader {

QStringList readAll(const QStringList &paths)
{
    QStringList texts;
    for (const QString &path : paths) {
        if (auto text = fileText(path)) texts.append(*std::move(text));
    }
    // May be shorter than `paths`, so positions in the two lists need not match.
    return texts;
}

QFuture<QStringList> readInBackground(const QStringList &paths)
{
    // Shared with the task because a QPromise cannot be copied and must outlive this function.
    auto promise = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, paths] {
        promise->addResult(readAll(paths));
        promise->finish();
    });
    return future;
}

} // namespace ModeFileTextReader
