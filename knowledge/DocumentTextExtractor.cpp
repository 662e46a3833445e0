#include "knowledge/DocumentTextExtractor.h"

#include "support/PdfText.h"
#include "support/RegularFile.h"
#include "support/Text.h"
#include "support/Utf8PieceDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace DocumentTextExtractor {

namespace {

using Failure = std::unexpected<ExtractError>;

// "2.0 GB", "300.5 MB"; the limit itself as "256 MB".
QString sizeText(qint64 bytes, int decimals = 1)
{
    if (bytes >= (qint64(1) << 30))
        return QString::number(double(bytes) / double(qint64(1) << 30), 'f', decimals) + QStringLiteral(" GB");
    return QString::number(double(bytes) / double(qint64(1) << 20), 'f', decimals) + QStringLiteral(" MB");
}

// Hands the text on trimmed of white space and line breaks at both ends, as it comes: what may turn out to
// be the end's white space waits until more text follows it.
class TrimmedPieces {
public:
    explicit TrimmedPieces(const PieceReader &onPiece)
        : m_onPiece(onPiece)
    {
    }
    bool add(QStringView piece)
    {
        if (!m_started) {
            qsizetype start = 0;
            while (start < piece.size() &&
                   Text::isTrimmed(piece.at(start).unicode(), Text::Trim::whitespacesAndNewlines))
                ++start;
            piece = piece.sliced(start);
            if (piece.isEmpty()) return true;
            m_started = true;
        }
        qsizetype end = piece.size();
        while (end > 0 && Text::isTrimmed(piece.at(end - 1).unicode(), Text::Trim::whitespacesAndNewlines))
            --end;
        if (end == 0) {
            m_held += piece;
            // A run of blanks this long is handed on: holding it all could take any amount of memory, and
            // only the end's blanks change nothing when dropped.
            return m_held.size() <= pieceBytes || flushHeld();
        }
        if (!flushHeld() || !m_onPiece(piece.first(end))) return false;
        m_held = piece.sliced(end).toString();
        return true;
    }
    bool hasText() const { return m_started; }

private:
    bool flushHeld()
    {
        if (m_held.isEmpty()) return true;
        const QString held = std::exchange(m_held, QString());
        return m_onPiece(held);
    }
    const PieceReader &m_onPiece;
    bool m_started = false;
    QString m_held;
};

std::expected<void, ExtractError> readPdf(const QString &path, const PieceReader &onPiece)
{
    const auto pages = PdfText::pages(path);
    if (!pages) return Failure(ExtractError{ExtractError::Kind::readFailed, QStringLiteral("Could not open PDF.")});
    QStringList withText;
    for (const QString &page : *pages)
        if (!page.isEmpty()) withText.append(page);
    const QString text = Text::trimmed(withText.join(QLatin1Char('\n')), Text::Trim::whitespacesAndNewlines);
    if (text.isEmpty()) return Failure(ExtractError{ExtractError::Kind::empty, {}});
    if (!onPiece(text)) return Failure(ExtractError{ExtractError::Kind::stopped, {}});
    return {};
}

// A user's file is opened only as a regular file: a named pipe put in its place after the look would hold the
// import for good. A bundled guide is a Qt resource, which only QFile opens.
std::optional<QString> openText(QFile &file, const QString &path)
{
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly) ? std::nullopt : std::optional(file.errorString());
    }
    auto opened = RegularFile::open(path);
    if (!opened) return opened.error().description();
    if (!file.open(opened->release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return file.errorString();
    return std::nullopt;
}

std::expected<void, ExtractError> readPlainText(const QString &path, const PieceReader &onPiece,
                                                const ProgressReader &onProgress, qint64 pieceSize)
{
    const QString name = QFileInfo(path).fileName();
    QFile file;
    if (const auto problem = openText(file, path))
        return Failure(ExtractError{ExtractError::Kind::readFailed,
                                    QStringLiteral("The file “%1” couldn’t be opened: %2").arg(name, *problem)});
    const auto notUtf8 = [&] {
        return Failure(
            ExtractError{ExtractError::Kind::readFailed,
                         QStringLiteral("The file “%1” couldn’t be read because it isn’t UTF-8 text.").arg(name)});
    };
    const qint64 total = file.size();
    Utf8PieceDecoder decoder;
    TrimmedPieces trimmed(onPiece);
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    qint64 read = 0;
    bool first = true;
    while (true) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return Failure(
                ExtractError{ExtractError::Kind::readFailed,
                             QStringLiteral("The file “%1” couldn’t be read: %2").arg(name, file.errorString())});
        if (got == 0) break;
        read += got;
        QString text = decoder.decode(QByteArrayView(buffer).first(got));
        if (decoder.hasError()) return notUtf8();
        if (first && !text.isEmpty()) {
            if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
            first = false;
        }
        if (!trimmed.add(text)) return Failure(ExtractError{ExtractError::Kind::stopped, {}});
        if (onProgress) onProgress(read, total);
    }
    if (!decoder.finish()) return notUtf8();
    if (!trimmed.hasText()) return Failure(ExtractError{ExtractError::Kind::empty, {}});
    return {};
}

enum class Reader { pdf, plainText, none };

Reader readerFor(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf")) return Reader::pdf;
    if (QStringList{"md", "markdown", "txt", "text"}.contains(extension)) return Reader::plainText;
    if (!extension.isEmpty()) {
        // Only the name decides, never the content: a PDF named ".txt" is read as text.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        if (type.inherits(QStringLiteral("application/pdf"))) return Reader::pdf;
    }
    return Reader::none;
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
    case Kind::stopped:
        return QStringLiteral("Import cancelled.");
    }
    return message;
}

bool readsInPieces(const QString &path)
{
    return readerFor(path) == Reader::plainText;
}

std::expected<void, ExtractError> readText(const QString &path, const PieceReader &onPiece,
                                           const ProgressReader &onProgress, qint64 pieceSize)
{
    const QString name = QFileInfo(path).fileName();
    // Only a regular file is opened: a named pipe would hold the import for good, and a device is never read.
    const RegularFile::Entry entry = RegularFile::look(path);
    if (entry.inTheWay())
        return Failure(ExtractError{ExtractError::Kind::readFailed,
                                    QStringLiteral("The file “%1” couldn’t be opened: %2.")
                                        .arg(name, RegularFile::notAFile(QStringLiteral("it"), entry))});
    const Reader reader = readerFor(path);
    if (reader == Reader::none) return Failure(ExtractError{ExtractError::Kind::unsupportedType, {}});
    // Refused from its size alone, before it is opened.
    if (entry.isRegular() && entry.size > maxFileBytes)
        return Failure(ExtractError{ExtractError::Kind::readFailed,
                                    QStringLiteral("The file “%1” is %2, larger than the %3 Quillet can import.")
                                        .arg(name, sizeText(entry.size), sizeText(maxFileBytes, 0))});
    if (reader == Reader::pdf) {
        if (onProgress) onProgress(0, entry.size);
        auto read = readPdf(path, onPiece);
        if (read && onProgress) onProgress(entry.size, entry.size);
        return read;
    }
    return readPlainText(path, onPiece, onProgress, pieceSize);
}

std::expected<QString, ExtractError> extractText(const QString &path)
{
    QString text;
    const auto read = readText(path, [&text](QStringView piece) {
        text += piece;
        return true;
    });
    if (!read) return std::unexpected(read.error());
    // A run of blanks too long to hold back may have been handed on before the text's end.
    return Text::trimmed(text, Text::Trim::whitespacesAndNewlines);
}

} // namespace DocumentTextExtractor
