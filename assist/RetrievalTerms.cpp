/*
 * Rates how closely a text matches a set of terms by the content words they share: contentTerms
 * cuts a text into distinct words, and relevance counts the terms found among them.
 */
#include "assist/RetrievalTerms.h"

#include "support/Text.h"

#include <QStringList>

namespace RetrievalTerms {

const QSet<QString> &ignored()
{
    static const QSet<QString> words = [] {
        const QStringList list =
            QStringLiteral(
                "the and for are but not you your yours can could would should will shall this that these those them "
                "they their there here with what which who whom how why when where does did doing done has have had "
                "was were been being its into from about also just than then too very much more most some any all our "
                "ours out off over please tell give make let get got may might must now one way build built new use "
                "using used need needs want work working works think know like good better best great take see look "
                "looking thing things something going ways start started help keep run running handle handled time "
                "times next first last same different really still well able sure right")
                .split(QLatin1Char(' '));
        return QSet<QString>(list.begin(), list.end());
    }();
    return words;
}

QSet<QString> contentTerms(const QString &text)
{
    QSet<QString> terms;
    QString piece;
    // Ends the current word. Between two adjacent separators the piece is empty and fails the
    // length test.
    const auto take = [&] {
        if (Text::graphemeCount(piece) >= 3 && !ignored().contains(piece)) terms.insert(piece);
        piece.clear();
    };
    // Walks whole code points, so a letter outside the 16-bit range isn't split into surrogates.
    // Lower-casing first lets words match the lower-case ignored list.
    for (const char32_t codePoint : Text::lowercased(text).toUcs4()) {
        const QChar::Category category = QChar::category(codePoint);
        // Relies on the order of Qt's category values, where marks and numbers form one run and
        // letters another. "How does C++ use a hash-map?" yields "hash" and "map".
        const bool alphanumeric = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other) ||
                                  (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        if (alphanumeric)
            piece += QString::fromUcs4(&codePoint, 1);
        else
            take();
    }
    // The last word may have no separator after it.
    take();
    return terms;
}

int relevance(const QString &text, const QSet<QString> &terms)
{
    const QSet<QString> present = contentTerms(text);
    int shared = 0;
    for (const QString &term : terms)
        if (present.contains(term)) ++shared;
    // One shared word is treated as chance: 1 gives 0, while 2 gives 2.
    return shared < 2 ? 0 : shared;
}

} // namespace RetrievalTerms
