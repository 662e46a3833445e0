/*
 * Opens Tesseract at run time and fills a table of function pointers from it. The first call of
 * get() runs load(), and its outcome, a full table or nothing, is kept for every later call.
 */
#include "screen/TesseractLibrary.h"

#include "support/Logging.h"

#include <dlfcn.h>

#include <optional>

namespace {

// dlsym checks the name alone; the signature comes from the pointer's type, declared in the
// header.
template <typename Function> bool resolve(void *handle, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function) qCWarning(lcScreen) << "Tesseract lacks" << name;
    return function != nullptr;
}

std::optional<TesseractLibrary> load()
{
    // RTLD_NOW makes unresolved functions fail here instead of at a later call.
    void *handle = dlopen(TesseractLibrary::fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCWarning(lcScreen) << "Tesseract could not be loaded:" << dlerror();
        return std::nullopt;
    }
    TesseractLibrary library;
    // Stops at the first function that is missing, so one gap rejects the whole table.
    const bool complete =
        resolve(handle, "TessBaseAPICreate", library.create) && resolve(handle, "TessBaseAPIDelete", library.destroy) &&
        resolve(handle, "TessBaseAPIInit2", library.init) && resolve(handle, "TessBaseAPISetImage", library.setImage) &&
        resolve(handle, "TessBaseAPISetSourceResolution", library.setSourceResolution) &&
        resolve(handle, "TessBaseAPIRecognize", library.recognize) &&
        resolve(handle, "TessBaseAPIGetIterator", library.iterator) && resolve(handle, "TessBaseAPIEnd", library.end) &&
        resolve(handle, "TessResultIteratorGetUTF8Text", library.text) &&
        resolve(handle, "TessResultIteratorGetPageIteratorConst", library.pageIterator) &&
        resolve(handle, "TessPageIteratorBoundingBox", library.boundingBox) &&
        resolve(handle, "TessResultIteratorNext", library.next) &&
        resolve(handle, "TessResultIteratorDelete", library.deleteIterator) &&
        resolve(handle, "TessDeleteText", library.deleteText);
    if (!complete) {
        // Allowed only because the table is thrown away: its pointers lead into the library.
        dlclose(handle);
        return std::nullopt;
    }
    return library; // the handle stays open for the process's life
}

} // namespace

const TesseractLibrary *TesseractLibrary::get()
{
    // Initialised once even with several threads calling; a failed load is not tried again.
    static const std::optional<TesseractLibrary> library = load();
    return library ? &*library : nullptr;
}
