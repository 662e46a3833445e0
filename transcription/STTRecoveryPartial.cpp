/*
 * Keeps the partial text of a broken stream and decides whether the first final after it makes
 * that text redundant. freeze() stores it, and resolve() or takeForCommit() empties the slot, so
 * it is handed out at most once. The comparison runs on normalized text, by containment or by a
 * long enough overlap.
 */
#include "transcription/STTRecoveryPartial.h"

#include "support/Graphemes.h"
#include "support/Text.h"

void STTRecoveryPartial::freeze(const QString &partial)
{
    const QString trimmed = partial.trimmed();
    // The first non-blank partial stays until it is taken; a later freeze() does not replace it.
    if (!frozen && !trimmed.isEmpty()) frozen = trimmed;
}

std::optional<QString> STTRecoveryPartial::takeForCommit()
{
    return std::exchange(frozen, std::nullopt);
}

std::optional<QString> STTRecoveryPartial::resolve(const QString &final)
{
    std::optional<QString> held = takeForCommit();
    // The slot is already empty here, so a partial the final covers is dropped for good.
    if (!held || subsumes(final, *held)) return std::nullopt;
    return held;
}

// Compared as a reader sees text: characters are grapheme clusters (an accent typed as a combining mark
// stays with its letter), and canonically equivalent spellings are made equal first.
QString STTRecoveryPartial::normalized(const QString &text)
{
    const Graphemes characters(Text::lowercased(text).normalized(QString::NormalizationForm_C));
    QString spaced;
    spaced.reserve(characters.text().size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QStringView character = characters.at(i);
        if (Graphemes::isLetter(character) || Graphemes::isNumeral(character))
            spaced.append(character);
        else
            spaced.append(u' ');
    }
    return spaced.split(u' ', Qt::SkipEmptyParts).join(u' ');
}

namespace {

// `text` holds `part` starting and ending on character boundaries.
bool containsCharacters(const Graphemes &text, const QString &part)
{
    // Advances by one code unit, not by the length of the part, so that a hit overlapping a
    // rejected one is still found.
    for (qsizetype at = text.text().indexOf(part); at >= 0; at = text.text().indexOf(part, at + 1))
        if (text.isBoundary(at) && text.isBoundary(at + part.size())) return true;
    return false;
}

} // namespace

bool STTRecoveryPartial::subsumes(const QString &final, const QString &partial)
{
    const QString p = normalized(partial);
    // A partial of punctuation alone normalizes to nothing and counts as covered.
    if (p.isEmpty() || containsCharacters(Graphemes(normalized(final)), p)) return true;
    // For "please open the door" and "open the door now" the overlap is "open the door", 13
    // characters with spaces, so the partial is covered. Shorter overlaps than 10 are taken as
    // chance.
    return longestSuffixPrefixOverlap(p, normalized(final)) >= 10;
}

int STTRecoveryPartial::longestSuffixPrefixOverlap(const QString &of, const QString &onto)
{
    const Graphemes first(of);
    const Graphemes second(onto);
    // Tries the longest length first, so the first match is the answer: "abcd" onto "cdef" fails
    // at 4 and 3 and gives 2.
    for (qsizetype k = std::min(first.size(), second.size()); k >= 1; --k) {
        const QStringView suffix = QStringView(first.text()).mid(first.offset(first.size() - k));
        if (second.text().startsWith(suffix) && second.isBoundary(suffix.size())) return int(k);
    }
    return 0;
}
