/*
 * Turns an image into ordered lines of text. The coroutine moves the work to a pool thread; there
 * an engine is created, loaded with its language data, given a grey copy of the image and read one
 * text line at a time. The overload that takes the library holds all these steps, and the other
 * two functions lead to it. Failures come back as an OCRError value, and the image is checked
 * before the library.
 */
#include "screen/OCRService.h"

#include "screen/OCRLineOrder.h"
#include "screen/TesseractLibrary.h"
#include "support/Logging.h"
#include "support/PoolJob.h"

#include <QCoroFuture>

#include <memory>

QString OCRError::description() const
{
    switch (kind) {
    case Kind::libraryMissing:
        return QStringLiteral("Text recognition is not available: the Tesseract library (%1) is missing")
            .arg(QLatin1String(TesseractLibrary::fileName));
    case Kind::languageDataMissing:
        return QStringLiteral("Text recognition is not available: the English language data of Tesseract is missing");
    case Kind::emptyImage:
        return QStringLiteral("There is no image to read");
    case Kind::recognitionFailed:
        return QStringLiteral("Text recognition failed");
    }
    return {};
}

namespace OCRService {

QCoro::Task<std::expected<OCRStructuredResult, OCRError>> recognizeStructured(QImage image)
{
    // The job captures its own QImage, a cheap shared copy, so it does not depend on this
    // coroutine's frame.
    QFuture<std::expected<OCRStructuredResult, OCRError>> running =
        runInPool(*QThreadPool::globalInstance(), [image] { return recognize(image); });
    co_return co_await running;
}

std::expected<OCRStructuredResult, OCRError> recognize(const QImage &image)
{
    return recognize(image, TesseractLibrary::get());
}

std::expected<OCRStructuredResult, OCRError> recognize(const QImage &image, const TesseractLibrary *tess)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::unexpected(OCRError{OCRError::Kind::emptyImage});

    if (!tess) return std::unexpected(OCRError{OCRError::Kind::libraryMissing});
    const std::unique_ptr<TessBaseAPI, decltype(tess->destroy)> engine(tess->create(), tess->destroy);
    if (!engine) return std::unexpected(OCRError{OCRError::Kind::recognitionFailed});
    // The null data path leaves Tesseract to look in its default place; a result other than 0
    // means the data did not load.
    if (tess->init(engine.get(), nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        qCWarning(lcScreen) << "Tesseract could not load its English data";
        return std::unexpected(OCRError{OCRError::Kind::languageDataMissing});
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // QImage normally pads scan lines to a multiple of four bytes: 101 grey pixels take 104.
    // Passing the width as the stride would shear the picture.
    tess->setImage(engine.get(), gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    // Screens show about 96 logical pixels per inch; without a resolution Tesseract guesses and warns.
    tess->setSourceResolution(engine.get(), int(96 * std::max<qreal>(1.0, image.devicePixelRatio())));
    if (tess->recognize(engine.get(), nullptr) != 0) {
        tess->end(engine.get());
        return std::unexpected(OCRError{OCRError::Kind::recognitionFailed});
    }

    QList<RecognizedLine> found;
    const std::unique_ptr<TessResultIterator, decltype(tess->deleteIterator)> line(tess->iterator(engine.get()),
                                                                                   tess->deleteIterator);
    // An empty page gives an iterator without text; its first line reads as null.
    if (line) {
        do {
            const std::unique_ptr<char, decltype(tess->deleteText)> utf8(
                tess->text(line.get(), tesseract::RIL_TEXTLINE), tess->deleteText);
            // In a do-while loop, continue jumps to the condition, so a skipped line still
            // advances the iterator.
            if (!utf8) continue;
            QString text = QString::fromUtf8(utf8.get());
            // Tesseract ends a line's text with a line feed, which would double the one added by
            // the join below.
            while (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            if (text.trimmed().isEmpty()) continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            tess->boundingBox(tess->pageIterator(line.get()), tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
            // Tesseract's right and bottom are exclusive, QRect's corners inclusive: left 10 and
            // right 30 must give a width of 20.
            found.append({text, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
        } while (tess->next(line.get(), tesseract::RIL_TEXTLINE));
    }
    tess->end(engine.get());

    // A picture without text is a success with no lines, not an error.
    OCRStructuredResult result;
    result.lines = OCRLineOrder::readingOrder(found, gray.height());
    result.text = result.lines.join(QLatin1Char('\n'));
    return result;
}

} // namespace OCRService
