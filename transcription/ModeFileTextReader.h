#pragma once

#include <QFuture>
#include <QStringList>

// Reads the text of the files attached to a mode for the vocabulary build: PDF through PdfText (ligatures
// normalised with NFKC), Markdown and plain text as UTF-8. Reading a large PDF takes long enough to
// stall the interface, so the caller runs it off the main thread.
namespace ModeFileTextReader {

// Blocking; safe on any thread. Missing files, unsupported types and files without text are left out.
QStringList readAll(const QStringList &paths);

// readAll on the global thread pool.
QFuture<QStringList> readInBackground(const QStringList &paths);

} // namespace ModeFileTextReader
