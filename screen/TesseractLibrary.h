#pragma once

#include <tesseract/capi.h>

// Tesseract's C interface, loaded on the first recognition rather than at launch: the library and the
// fifty-odd libraries it brings (image formats, archives, a web client) cost several megabytes of resident
// memory and time at start-up, for a feature most sessions never use. Loaded once, kept for the process.
struct TesseractLibrary {
    static constexpr auto fileName = "libtesseract.so.5";

    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIInit2) init = nullptr;
    decltype(&TessBaseAPISetImage) setImage = nullptr;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIGetIterator) iterator = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) text = nullptr;
    decltype(&TessResultIteratorGetPageIteratorConst) pageIterator = nullptr;
    decltype(&TessPageIteratorBoundingBox) boundingBox = nullptr;
    decltype(&TessResultIteratorNext) next = nullptr;
    decltype(&TessResultIteratorDelete) deleteIterator = nullptr;
    decltype(&TessDeleteText) deleteText = nullptr;

    // The loaded library, or null when it or one of its functions is missing. Safe from any thread.
    static const TesseractLibrary *get();
};
