#include "support/PdfText.h"

#include "support/PdfPageReader.h"

#include <QLoggingCategory>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace PdfText {

namespace {

Q_LOGGING_CATEGORY(lcPdf, "com.quillet.app.pdf", QtWarningMsg)

// Where the module sits: installed, beside the program's folder in lib/quillet; in the build tree, where
// the build put it (QUILLET_PDF_MODULE_BUILD_PATH).
std::vector<std::filesystem::path> moduleCandidates()
{
    std::vector<std::filesystem::path> candidates;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) candidates.push_back(program.parent_path() / "../lib/quillet" / PdfPageReader::moduleFileName);
    candidates.emplace_back(QUILLET_PDF_MODULE_BUILD_PATH);
    return candidates;
}

PdfPageReader::PageLines load()
{
    QStringList failures;
    for (const std::filesystem::path &candidate : moduleCandidates()) {
        if (!std::filesystem::exists(candidate)) continue;
        void *handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failures << QString::fromLocal8Bit(dlerror());
            continue;
        }
        if (auto pageLines = reinterpret_cast<PdfPageReader::PageLines>(dlsym(handle, PdfPageReader::entryPoint)))
            return pageLines; // the handle stays open for the process's life
        failures << QStringLiteral("%1 lacks %2")
                        .arg(QString::fromStdString(candidate.string()), QLatin1String(PdfPageReader::entryPoint));
        dlclose(handle);
    }
    qCWarning(lcPdf) << "the PDF reader could not be loaded:"
                     << (failures.isEmpty() ? QStringLiteral("%1 not found").arg(PdfPageReader::moduleFileName)
                                            : failures.join(QStringLiteral("; ")));
    return nullptr;
}

} // namespace

std::optional<QStringList> pages(const QString &path)
{
    static const PdfPageReader::PageLines pageLines = load();
    QList<QList<PdfPageLayout::Line>> lines;
    if (!pageLines || !pageLines(path, lines)) return std::nullopt;
    return PdfPageLayout::pageTexts(lines);
}

} // namespace PdfText
