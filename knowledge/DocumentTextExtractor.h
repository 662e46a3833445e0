#pragma once

#include <QString>

#include <expected>

// The text of a local PDF, Markdown or plain-text file, chosen by the file name's extension (any other
// extension only when the type database says it names a PDF). Blocking; safe on any thread.
namespace DocumentTextExtractor {

struct ExtractError {
    enum class Kind { readFailed, unsupportedType, empty } kind;
    QString message; // for readFailed: what went wrong
    QString description() const;
};

// Trimmed and never empty. Plain text must be UTF-8; PDF text is taken page by page, pages joined by "\n".
std::expected<QString, ExtractError> extractText(const QString &path);

} // namespace DocumentTextExtractor
