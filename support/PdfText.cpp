#include "support/PdfText.h"

#include <QPdfDocument>
#include <QPdfSelection>

namespace PdfText {

std::optional<QStringList> pages(const QString &path)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None) return std::nullopt;
    QStringList texts;
    for (int page = 0; page < document.pageCount(); ++page) {
        QString text = document.getAllText(page).text();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        texts.append(text.normalized(QString::NormalizationForm_KC));
    }
    return texts;
}

} // namespace PdfText
