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
    // The first two tell apart the parts of the engine that may be missing: the library, or its English data.
    enum class Kind { libraryMissing, languageDataMissing, emptyImage, recognitionFailed } kind;
    QString description() const;
};

struct TesseractLibrary;

// Text recognition on the device (Tesseract, English), off the main thread.
namespace OCRService {

// Runs `recognize` on the global thread pool, never on the calling thread.
QCoro::Task<std::expected<OCRStructuredResult, OCRError>> recognizeStructured(QImage image);

// The recognition itself, on the calling thread; each call starts its own engine (about 150 ms).
std::expected<OCRStructuredResult, OCRError> recognize(const QImage &image);
// The same with the engine's library given: none when it could not be loaded.
std::expected<OCRStructuredResult, OCRError> recognize(const QImage &image, const TesseractLibrary *tess);

} // namespace OCRService
