/*
 * Turns a local PDF, Markdown or plain-text file into trimmed text. openDocument checks the path,
 * opens the file once and records its size, device and inode in an OpenDocument. readText then
 * picks a reader by that document: readPdf delivers the whole text in one call, while
 * readPlainText loops over reads, decoding and trimming each before passing it to the caller's
 * onPiece. Both readers ask replaced() whether the path still names the opened file, and both turn
 * a false from onPiece into a stopped error. extractText runs the same path and joins the pieces
 * into one string.
 */
#include "knowledge/DocumentTextExtractor.h"

#include "support/PdfText.h"
#include "support/RegularFile.h"
#include "support/Text.h"
#include "support/Utf8PieceDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace DocumentTextExtractor {

namespace {

using Failure = std::unexpected<ExtractError>;

// Hands the text on trimmed of white space and line breaks at both ends, as it comes: what may turn out to
// be the end's white space waits until more text follows it.
class TrimmedPieces {
public:
    // Only a reference to the reader is kept, so the reader must outlive this object.
    explicit TrimmedPieces(const PieceReader &onPiece)
        : m_onPiece(onPiece)
    {
    }
    // Given "  a ", " " and "b ", it hands on "a", then holds two blanks across the second call,
    // then hands on those two blanks and "b". The last blank stays held and is never delivered.
    // False means the reader asked to stop.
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
        // The held blanks stand before this piece in the text, so they must go first; if the
        // reader refuses them, the piece is not offered. Only the new tail is copied, because
        // `piece` is a view of the caller's string.
        if (!flushHeld() || !m_onPiece(piece.first(end))) return false;
        m_held = piece.sliced(end).toString();
        return true;
    }
    bool hasText() const { return m_started; }

private:
    bool flushHeld()
    {
        if (m_held.isEmpty()) return true;
        // The member is emptied before the reader is called, and the local string keeps the view
        // valid for the length of that call.
        const QString held = std::exchange(m_held, QString());
        return m_onPiece(held);
    }
    const PieceReader &m_onPiece;
    bool m_started = false;
    QString m_held;
};

std::expected<void, ExtractError> readPdf(const OpenDocument &document, const PieceReader &onPiece,
                                          const std::function<bool()> &stopped)
{
    // The PDF library opens the file by a name of its own: the opened descriptor's, so it reads what was checked.
    const QString source = document.fd() >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(document.fd()) : document.path();
    const auto pages = PdfText::pages(source, stopped);
    // Asked before `pages` is looked at, so that a cancelled read is reported as stopped and not
    // as a PDF that could not be opened.
    if (stopped && stopped()) return Failure(ExtractError{ExtractError::Kind::stopped, {}});
    if (!pages) return Failure(ExtractError{ExtractError::Kind::readFailed, QStringLiteral("Could not open PDF.")});
    if (const auto replaced = document.replaced()) return Failure(*replaced);
    // Pages without text are left out so that they add no blank lines: "A", "" and "B" become
    // "A\nB".
    QStringList withText;
    for (const QString &page : *pages)
        if (!page.isEmpty()) withText.append(page);
    const QString text = Text::trimmed(withText.join(QLatin1Char('\n')), Text::Trim::whitespacesAndNewlines);
    if (text.isEmpty()) return Failure(ExtractError{ExtractError::Kind::empty, {}});
    if (!onPiece(text)) return Failure(ExtractError{ExtractError::Kind::stopped, {}});
    return {};
}

// Works through the file from offset 0 on every call, keeping its position in `read`. An error can
// come after some pieces were already handed on, so a caller must not treat those as the whole
// text until this returns success.
std::expected<void, ExtractError> readPlainText(const OpenDocument &document, const PieceReader &onPiece,
                                                const ProgressReader &onProgress, qint64 pieceSize)
{
    const QString name = document.name();
    const auto failure = [&name](const QString &what) {
        return Failure(ExtractError{ExtractError::Kind::readFailed,
                                    QStringLiteral("The file “%1” couldn’t be read: %2").arg(name, what)});
    };
    // A bundled guide is a Qt resource, which only QFile opens.
    QFile resource;
    if (document.fd() < 0) {
        resource.setFileName(document.path());
        if (!resource.open(QIODevice::ReadOnly))
            return Failure(
                ExtractError{ExtractError::Kind::readFailed,
                             QStringLiteral("The file “%1” couldn’t be opened: %2").arg(name, resource.errorString())});
    }
    const auto notUtf8 = [&] {
        return Failure(
            ExtractError{ExtractError::Kind::readFailed,
                         QStringLiteral("The file “%1” couldn’t be read because it isn’t UTF-8 text.").arg(name)});
    };
    const qint64 total = document.size();
    // One decoder serves the whole loop, because a read can end inside a character: "é" is two
    // bytes in UTF-8, and its halves may arrive in different pieces.
    Utf8PieceDecoder decoder;
    TrimmedPieces trimmed(onPiece);
    QByteArray buffer(pieceSize, Qt::Uninitialized);
    qint64 read = 0;
    bool first = true;
    while (true) {
        // This stands at the top of the loop so that it also runs in the round that finds nothing
        // left to read, which checks the path once more after the last piece.
        if (const auto replaced = document.replaced()) return Failure(*replaced);
        qint64 got = 0;
        if (document.fd() >= 0) {
            // No further than the size it was opened with, whatever has been added to it since.
            const qint64 wanted = std::min(pieceSize, total - read);
            // When each call fills its buffer, a 600 KiB file in 256 KiB pieces is read as 256,
            // 256 and 88 KiB, and the fourth round ends here. An empty file ends here in the first
            // round and is reported as empty below.
            if (wanted == 0) break;
            // pread takes its offset from `read` and leaves the descriptor's own position alone,
            // which lets one document be read repeatedly, each time from the start.
            got = ::pread(document.fd(), buffer.data(), size_t(wanted), off_t(read));
            // A signal interrupted the call before it read anything, so the same offset is tried
            // again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return failure(QString::fromLocal8Bit(std::strerror(errno)));
            if (got == 0)
                return Failure(
                    ExtractError{ExtractError::Kind::readFailed,
                                 QStringLiteral("The file “%1” was cut short while it was being read.").arg(name)});
        } else {
            got = resource.read(buffer.data(), buffer.size());
            if (got < 0) return failure(resource.errorString());
            if (got == 0) break;
        }
        read += got;
        // Only the first `got` bytes are valid: the buffer starts uninitialized and may hold the
        // rest of an earlier, longer read.
        QString text = decoder.decode(QByteArrayView(buffer).first(got));
        if (decoder.hasError()) return notUtf8();
        // A byte order mark is dropped only from the very start of the text. `first` stays set
        // while the decoder yields nothing, as when the first read holds just part of a character.
        // Removing the mark before trimming lets blanks behind it count as leading ones.
        if (first && !text.isEmpty()) {
            if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
            first = false;
        }
        if (!trimmed.add(text)) return Failure(ExtractError{ExtractError::Kind::stopped, {}});
        if (onProgress) onProgress(read, total);
    }
    // Whether the file ended in the middle of a character can be told only after the last read.
    if (!decoder.finish()) return notUtf8();
    if (!trimmed.hasText()) return Failure(ExtractError{ExtractError::Kind::empty, {}});
    return {};
}

enum class Reader { pdf, plainText, none };

// The part after the last dot decides, in any letter case, so "Notes.MD" is plain text. Other
// extensions can still turn out to be a PDF through the type database, but never plain text, and a
// name without an extension has no reader.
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

// False is also the answer for an unsupported file, so it does not by itself mean a PDF.
bool readsInPieces(const QString &path)
{
    return readerFor(path) == Reader::plainText;
}

QString OpenDocument::name() const
{
    return QFileInfo(m_path).fileName();
}

// Device and inode together identify a file, and the descriptor held in m_file keeps that inode
// from being reused while the document lives. A file renamed over the path is therefore noticed,
// whereas an edit in place keeps the inode and is not. A bundled guide has no m_file and never
// counts as replaced.
std::optional<ExtractError> OpenDocument::replaced() const
{
    if (!m_file) return std::nullopt;
    struct stat now {};
    if (::stat(QFile::encodeName(m_path).constData(), &now) == 0 && quint64(now.st_dev) == m_device &&
        quint64(now.st_ino) == m_inode)
        return std::nullopt;
    // The error is already decided here; this second look only chooses its wording.
    const RegularFile::Entry entry = RegularFile::look(m_path);
    QString message;
    if (!entry.exists() || entry.kind == RegularFile::Kind::unknown)
        message = QStringLiteral("The file “%1” was moved or deleted while it was being read.").arg(name());
    else if (entry.isRegular())
        message = QStringLiteral("The file “%1” was replaced by another file while it was being read.").arg(name());
    else
        message = QStringLiteral("The file “%1” was replaced by %2 while it was being read.").arg(name(), entry.noun());
    return ExtractError{ExtractError::Kind::readFailed, message};
}

std::expected<OpenDocument, ExtractError> openDocument(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const auto cannotOpen = [&name](const QString &why) {
        return Failure(ExtractError{ExtractError::Kind::readFailed,
                                    QStringLiteral("The file “%1” couldn’t be opened: %2").arg(name, why)});
    };
    OpenDocument document;
    document.m_path = path;
    document.m_readsInPieces = readerFor(path) == Reader::plainText;
    // A path beginning with ":" is a Qt resource. It gets no descriptor, so fd() stays -1, which
    // sends the readers to the path instead.
    if (path.startsWith(QLatin1Char(':'))) {
        if (readerFor(path) == Reader::none) return Failure(ExtractError{ExtractError::Kind::unsupportedType, {}});
        document.m_size = QFileInfo(path).size();
        return document;
    }
    // Only a regular file is opened: a named pipe would hold the import for good, and a device is never read.
    const RegularFile::Entry entry = RegularFile::look(path);
    if (entry.inTheWay()) return cannotOpen(RegularFile::notAFile(QStringLiteral("it"), entry) + QLatin1Char('.'));
    if (readerFor(path) == Reader::none) return Failure(ExtractError{ExtractError::Kind::unsupportedType, {}});
    auto opened = RegularFile::open(path);
    if (!opened) return cannotOpen(opened.error().description());
    // Refused from its size alone, before anything of it is read.
    if (opened->size() > maxFileBytes)
        return Failure(ExtractError{
            ExtractError::Kind::readFailed,
            QStringLiteral("The file “%1” is %2, larger than the %3 Quillet can import.")
                .arg(name, RegularFile::sizeText(opened->size()), RegularFile::sizeText(maxFileBytes, 0))});
    // The identity is taken from the descriptor, not the path, so it belongs to the file really
    // opened even if the path has changed since. It must be read before `opened` is moved from
    // below.
    struct stat identity {};
    if (::fstat(opened->fd(), &identity) != 0) return cannotOpen(QString::fromLocal8Bit(std::strerror(errno)));
    document.m_size = opened->size();
    document.m_device = quint64(identity.st_dev);
    document.m_inode = quint64(identity.st_ino);
    // Copies of the document share this one open file, which is released with the last of them.
    document.m_file = std::make_shared<RegularFile::OpenFile>(*std::move(opened));
    return document;
}

// A PDF ignores `pieceSize` and reports progress only as nothing and then, on success, everything.
// Plain text is not given `stopped`; it is halted by `onPiece` returning false.
std::expected<void, ExtractError> readText(const OpenDocument &document, const PieceReader &onPiece,
                                           const ProgressReader &onProgress, qint64 pieceSize,
                                           const std::function<bool()> &stopped)
{
    if (!document.readsInPieces()) {
        if (onProgress) onProgress(0, document.size());
        auto read = readPdf(document, onPiece, stopped);
        if (read && onProgress) onProgress(document.size(), document.size());
        return read;
    }
    return readPlainText(document, onPiece, onProgress, pieceSize);
}

// No `stopped` is passed along here, so a PDF read by path can be halted only when its finished
// text is offered to `onPiece`.
std::expected<void, ExtractError> readText(const QString &path, const PieceReader &onPiece,
                                           const ProgressReader &onProgress, qint64 pieceSize)
{
    const auto document = openDocument(path);
    if (!document) return std::unexpected(document.error());
    return readText(*document, onPiece, onProgress, pieceSize);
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
