/*
 * Cuts, splits, compares and trims QString text, with ICU deciding where characters, words and
 * sentences end. Those functions alias the string for ICU, set it on a break iterator cached per
 * thread and walk the boundaries, whose UTF-16 offsets apply to the QString directly. If no
 * iterator can be made, they fall back to UTF-16 units, spaces or the whole text instead of
 * failing. Trimming and ordering look at one UTF-16 unit at a time and need no iterator.
 */
#include "support/Text.h"

#include "support/IcuString.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <memory>

namespace {

// The values index the array of three iterators in breakIterator(), so another unit needs a larger
// array as well as a case there.
enum class Unit { character, word, sentence };

// One iterator per unit and thread, built once and pointed at each new text: building one (a sentence
// iterator with its abbreviation list above all) costs far more than the splitting itself. No caller
// keeps an iterator across another call.
icu::BreakIterator *breakIterator(Unit unit, const icu::UnicodeString &text)
{
    thread_local std::unique_ptr<icu::BreakIterator> iterators[3];
    std::unique_ptr<icu::BreakIterator> &iterator = iterators[int(unit)];
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        switch (unit) {
        case Unit::character:
            iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            break;
        case Unit::word:
            iterator.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
            break;
        case Unit::sentence:
            // English with the standard suppressions, so "Mr." or "e.g." does not end a sentence.
            iterator.reset(icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
            break;
        }
        // The slot stays empty after a failure, so the next call tries to build the iterator
        // again.
        if (U_FAILURE(status)) iterator.reset();
        if (!iterator) return nullptr;
    }
    // The iterator keeps referring to this string, so callers hold `input` in a local variable for
    // as long as they walk the boundaries.
    iterator->setText(text);
    return iterator.get();
}

// UTF-16 offset after the first `count` grapheme clusters (the whole length when there are fewer).
qsizetype graphemeOffset(const QString &text, int count)
{
    if (count <= 0) return 0;
    const icu::UnicodeString input = IcuString::alias(text);
    icu::BreakIterator *iterator = breakIterator(Unit::character, input);
    // Counts UTF-16 units instead, in step with the fallback of graphemeCount().
    if (!iterator) return std::min<qsizetype>(count, text.size());
    int32_t offset = iterator->first();
    for (int i = 0; i < count; ++i) {
        const int32_t next = iterator->next();
        // For "e", U+0301, "x" the boundaries are 0, 2 and 3: a count of 1 gives offset 2, and a
        // count of 5 runs out and gives the whole length.
        if (next == icu::BreakIterator::DONE) return text.size();
        offset = next;
    }
    return offset;
}

} // namespace

namespace Text {

int graphemeCount(const QString &text)
{
    const icu::UnicodeString input = IcuString::alias(text);
    icu::BreakIterator *iterator = breakIterator(Unit::character, input);
    if (!iterator) return int(text.size());
    int count = 0;
    // first() stands on the boundary at 0, so each next() that succeeds closes one cluster.
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

QString graphemePrefix(const QString &text, int count)
{
    return text.left(graphemeOffset(text, count));
}

QString graphemeSuffix(const QString &text, int count)
{
    const int total = graphemeCount(text);
    if (count >= total) return text;
    // With 5 clusters and a count of 2, the text is cut after the first 3. A count of zero or less
    // puts the cut at the end and gives an empty string.
    return text.mid(graphemeOffset(text, total - count));
}

QString lowercased(const QString &text)
{
    icu::UnicodeString copy = IcuString::alias(text);
    return IcuString::toQString(copy.toLower(icu::Locale::getRoot()));
}

QString uppercased(const QString &text)
{
    // The result can be longer than the input, as "ß" becomes "SS", so offsets into the original
    // do not carry over.
    icu::UnicodeString copy = IcuString::alias(text);
    return IcuString::toQString(copy.toUpper(icu::Locale::getRoot()));
}

QStringList sentences(const QString &text)
{
    QStringList result;
    const icu::UnicodeString input = IcuString::alias(text);
    icu::BreakIterator *iterator = breakIterator(Unit::sentence, input);
    if (!iterator) return {text.trimmed()};
    int32_t start = iterator->first();
    // `start` takes the old `end` before `end` moves on, so the pieces join without gaps.
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        const QString sentence = text.mid(start, end - start).trimmed();
        if (!sentence.isEmpty()) result.append(sentence);
    }
    return result;
}

QStringList words(const QString &text)
{
    QStringList result;
    const icu::UnicodeString input = IcuString::alias(text);
    icu::BreakIterator *iterator = breakIterator(Unit::word, input);
    if (!iterator) return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next()) {
        // The rule status belongs to the piece that ends at the current boundary. "Hi, you" falls
        // into "Hi", ",", " " and "you", and the comma and the space have the status for no word.
        if (iterator->getRuleStatus() != UBRK_WORD_NONE) result.append(text.mid(start, end - start));
    }
    return result;
}

QStringList whitespaceWords(const QString &text)
{
    // simplified() first turns each run of white space into one space, so splitting at spaces is
    // enough.
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool codePointLess(const QString &a, const QString &b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const QChar l = a.at(i);
        const QChar r = b.at(i);
        if (l == r) continue;
        // Surrogates (U+D800..U+DFFF) stand for code points above U+FFFF, so they rank above the rest.
        if (l.isSurrogate() != r.isSurrogate()) return r.isSurrogate();
        return l < r;
    }
    // With a common beginning the shorter text comes first. Equal texts give false, as a sort's
    // ordering requires.
    return a.size() < b.size();
}

bool isTrimmed(char32_t codePoint, Trim set)
{
    const bool newline =
        (codePoint >= 0x0A && codePoint <= 0x0D) || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029;
    // The tab is a control character in Unicode, not a space separator, so it has to be named. A
    // zero-width space is a format character and is not trimmed.
    const bool whitespace = codePoint == 0x09 || u_charType(UChar32(codePoint)) == U_SPACE_SEPARATOR;
    switch (set) {
    case Trim::whitespaces:
        return whitespace;
    case Trim::newlines:
        return newline;
    case Trim::whitespacesAndNewlines:
        return whitespace || newline;
    }
    return false;
}

QString trimmed(const QString &text, Trim set)
{
    // Every member of the sets is a single UTF-16 unit, so surrogates never need pairing here.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmed(text.at(start).unicode(), set))
        ++start;
    while (end > start && isTrimmed(text.at(end - 1).unicode(), set))
        --end;
    // Untouched text is returned as it is, sharing its data instead of copying it.
    return start == 0 && end == text.size() ? text : text.sliced(start, end - start);
}

bool isBlank(const QString &text)
{
    // Empty text counts as blank. Half of a surrogate pair is in no set, so a character above
    // U+FFFF makes the text non-blank.
    for (const QChar c : text) {
        if (!isTrimmed(c.unicode(), Trim::whitespacesAndNewlines)) return false;
    }
    return true;
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    // Identical strings skip the normalizing. U+00E9 and "e" followed by U+0301 differ in the
    // first comparison and match in the second.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace Text
