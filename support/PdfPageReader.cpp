#include "support/PdfPageReader.h"

#include <QLoggingCategory>

#include <poppler-qt6.h>

#include <memory>
#include <mutex>

namespace {

// Poppler's complaints about damaged files, off unless asked for: the caller reports the failure itself.
Q_LOGGING_CATEGORY(lcPdf, "com.quillet.app.pdf", QtWarningMsg)

void logPopplerMessage(const QString &message, const QVariant &)
{
    qCDebug(lcPdf) << message;
}

// The page's words line by line, in the library's reading order; a word's nextWord() is the next word of
// its line, none at the line's end.
QList<PdfPageLayout::Line> linesOf(const Poppler::Page &page)
{
    QList<PdfPageLayout::Line> lines;
    PdfPageLayout::Line line;
    bool lineStarted = false;
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page.textList();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Poppler::TextBox &word = *words[i];
        line.text += word.text();
        line.box = lineStarted ? line.box.united(word.boundingBox()) : word.boundingBox();
        lineStarted = true;
        const bool lineEnds = i + 1 == words.size() || word.nextWord() != words[i + 1].get();
        if (!lineEnds) {
            if (word.hasSpaceAfter()) line.text += QLatin1Char(' ');
            continue;
        }
        line.text = line.text.normalized(QString::NormalizationForm_KC).trimmed();
        if (!line.text.isEmpty()) lines.append(line);
        line = {};
        lineStarted = false;
    }
    return lines;
}

} // namespace

extern "C" Q_DECL_EXPORT bool quillet_pdf_page_lines(const QString &path, QList<QList<PdfPageLayout::Line>> &pages,
                                                     const std::function<bool()> &stopped)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { Poppler::setDebugErrorFunction(logPopplerMessage, {}); });
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked()) return false;
    for (int index = 0; index < document->numPages() && !(stopped && stopped()); ++index) {
        const std::unique_ptr<Poppler::Page> page = document->page(index);
        pages.append(page ? linesOf(*page) : QList<PdfPageLayout::Line>{});
    }
    return true;
}

// The signature PdfText looks the entry point up with.
static_assert(std::is_same_v<decltype(&quillet_pdf_page_lines), PdfPageReader::PageLines>);
