#pragma once

#include <QString>
#include <QStringView>

#include <expected>
#include <functional>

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
// The same text handed on in pieces, in order: joined, they are what extractText returns (but for a run of
// blanks at the very end longer than a piece, which is handed on too). A plain-text file is read `pieceSize`
// bytes at a time, so only a piece of it is held at once; a PDF's text comes as one piece. `onPiece` returns
// false to stop reading (the result is then `stopped`); `onProgress` hears the bytes read of the file's size.
using PieceReader = std::function<bool(QStringView piece)>;
using ProgressReader = std::function<void(qint64 bytesRead, qint64 totalBytes)>;
std::expected<void, ExtractError> readText(const QString &path, const PieceReader &onPiece,
                                           const ProgressReader &onProgress = {}, qint64 pieceSize = pieceBytes);

} // namespace DocumentTextExtractor
