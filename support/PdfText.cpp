#include "support/PdfText.h"

#include "support/PdfPageReader.h"
#include "support/ProgramFiles.h"

#include <QFile>
#include <QLoggingCategory>

#include <dlfcn.h>

namespace PdfText {

namespace {

Q_LOGGING_CATEGORY(lcPdf, "com.quillet.app.pdf", QtWarningMsg)

// The module sits among the program's own libraries, and only there: an installed program's lib/quillet, or
// the build tree's for a program run where its build put it.
PdfPageReader::PageLines load()
{
    const QString module = ProgramFiles::libraryFile(QLatin1String(PdfPageReader::moduleFileName));
    if (module.isEmpty()) {
        qCWarning(lcPdf) << "the PDF reader could not be loaded: the program lies neither in an install nor in a "
                            "build tree";
        return nullptr;
    }
    void *handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qCWarning(lcPdf) << "the PDF reader could not be loaded:" << dlerror();
        return nullptr;
    }
    if (auto pageLines = reinterpret_cast<PdfPageReader::PageLines>(dlsym(handle, PdfPageReader::entryPoint)))
        return pageLines; // the handle stays open for the process's life
    qCWarning(lcPdf) << "the PDF reader could not be loaded:" << module << "lacks" << PdfPageReader::entryPoint;
    dlclose(handle);
    return nullptr;
}

} // namespace

std::optional<QStringList> pages(const QString &path, const std::function<bool()> &stopped)
{
    static const PdfPageReader::PageLines pageLines = load();
    QList<QList<PdfPageLayout::Line>> lines;
    if (!pageLines || !pageLines(path, lines, stopped)) return std::nullopt;
    return PdfPageLayout::pageTexts(lines);
}

} // namespace PdfText
