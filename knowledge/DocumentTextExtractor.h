#pragma once

#include "support/RegularFile.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

// The text of a local PDF, Markdown or plain-text file, chosen by the file name's extension (any other
// extension only when the type database says it names a PDF). Blocking; safe on any thread.
namespace DocumentTextExtractor {

// The largest file read; a larger one is refused before anything of it is read.
constexpr qint64 maxFileBytes = qint64(256) << 20;
// How much of a plain-text file is read and handed on at a time.
constexpr qint64 pieceBytes = qint64(256) << 10;

struct ExtractError {
    enum class Kind { readFailed, unsupportedType, empty, stopped } kind;
    QString message; // for readFailed: what went wrong
    QString description() const;
};

// Trimmed and never empty. Plain text must be UTF-8; PDF text is taken page by page, pages joined by "\n".
std::expected<QString, ExtractError> extractText(const QString &path);

// Whether readText hands the file on in pieces (plain text) rather than whole (a PDF).
bool readsInPieces(const QString &path);

// A document opened once, to be read more than once (an import reads it twice and copies it). Every read is of
// the one descriptor, never of the path again, and of no more than the size it had when it was opened: a
// named pipe or a link to a device put in its place meanwhile is never opened, and a file that grows is read
// only as far as it was checked. A bundled guide (a Qt resource) is read by its name.
class OpenDocument {
public:
    QString path() const { return m_path; }
    QString name() const;
    qint64 size() const { return m_size; }
    bool readsInPieces() const { return m_readsInPieces; }
    // The descriptor, -1 for a bundled guide.
    int fd() const { return m_file ? m_file->fd() : -1; }
    // Nothing while the path still names the file that was opened; otherwise an error saying what became of it
    // (replaced, moved or deleted). Readers ask between pieces, and the import asks again before it keeps
    // anything of the file.
    std::optional<ExtractError> replaced() const;

private:
    friend std::expected<OpenDocument, ExtractError> openDocument(const QString &path);
    QString m_path;
    std::shared_ptr<RegularFile::OpenFile> m_file;
    qint64 m_size = 0;
    bool m_readsInPieces = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

// The file opened, after the checks readText makes before reading: a regular file of a kind it reads, no
// larger than maxFileBytes.
std::expected<OpenDocument, ExtractError> openDocument(const QString &path);

// The same text handed on in pieces, in order: joined, they are what extractText returns (but for a run of
// blanks at the very end longer than a piece, which is handed on too). A plain-text file is read `pieceSize`
// bytes at a time, so only a piece of it is held at once; a PDF's text comes as one piece. `onPiece` returns
// false to stop reading (the result is then `stopped`); `onProgress` hears the bytes read of the file's size.
using PieceReader = std::function<bool(QStringView piece)>;
using ProgressReader = std::function<void(qint64 bytesRead, qint64 totalBytes)>;
std::expected<void, ExtractError> readText(const QString &path, const PieceReader &onPiece,
                                           const ProgressReader &onProgress = {}, qint64 pieceSize = pieceBytes);
// The same for an opened document, from its start however often it is read. Fails once its path no longer
// names it (replaced()), or when it ends before the size it had when it was opened. A PDF's pages are read
// one after another while `stopped` says false (it is asked between them; the result is then `stopped`).
std::expected<void, ExtractError> readText(const OpenDocument &document, const PieceReader &onPiece,
                                           const ProgressReader &onProgress = {}, qint64 pieceSize = pieceBytes,
                                           const std::function<bool()> &stopped = {});

} // namespace DocumentTextExtractor
