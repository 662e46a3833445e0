#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <expected>

struct OCRStructuredResult {
    QStringList lines; // in reading order
    QString text;      // the lines joined with line feeds
};

struct OCRError {
    enum class Kind { engineUnavailable, emptyImage, recognitionFailed } kind;
    QString description() const;
};

// Text recognition on the device (Tesseract, English), off the main thread.
namespace OCRService {

// Runs `recognize` on the global thread pool, never on the calling thread.
QCoro::Task<std::expected<OCRStructuredResult, OCRError>> recognizeStructured(QImage image);

// The recognition itself, on the calling thread; each call starts its own engine (about 150 ms).
std::expected<OCRStructuredResult, OCRError> recognize(const QImage &image);

} // namespace OCRService
