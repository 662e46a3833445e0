/*
 * Splits a text once, in the constructor, into ascending UTF-16 start offsets closed by the text's
 * length, and answers later lookups by character or offset from that list. The closing entry means
 * that character i spans entry i to entry i + 1, and that an empty text holds just the entry 0.
 * The static tests need no instance: they look up ICU properties for the code points of a view.
 */
#include "support/Graphemes.h"

#include "support/IcuString.h"
#include "support/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

namespace {

char32_t firstCodePoint(QStringView character)
{
    // An empty view gives 0, and a surrogate without its partner comes back as its own unit value.
    if (character.isEmpty()) return 0;
    if (character.size() > 1 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.at(0).unicode();
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Creating a break iterator loads rule data; each thread keeps one and only resets its text.
icu::BreakIterator *characterIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return iterator.get();
}

} // namespace

Graphemes::Graphemes(QString text)
    : m_text(std::move(text))
{
    const qsizetype length = m_text.size();
    m_starts.reserve(length + 1);
    // ASCII text needs no ICU at all; the unit loop below also serves when this thread has no
    // iterator.
    icu::BreakIterator *iterator = isAscii(m_text) ? nullptr : characterIterator();
    if (!iterator) {
        // In ASCII every unit is a character of its own except a CR LF pair.
        for (qsizetype i = 0; i < length; ++i) {
            // "a\r\nb" gets the starts 0, 1 and 3, then the end 4: three characters.
            if (i > 0 && m_text.at(i) == u'\n' && m_text.at(i - 1) == u'\r') continue;
            m_starts.append(i);
        }
    } else {
        const icu::UnicodeString input = IcuString::alias(m_text);
        iterator->setText(input);
        // ICU reports the end of the text as a boundary too. Stopping before it keeps the end from
        // being listed twice, as it is appended below for both branches.
        for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE && at < length; at = iterator->next())
            m_starts.append(at);
        // The iterator keeps a pointer into `input`; leave it on a text that outlives this call.
        iterator->setText(icu::UnicodeString());
    }
    m_starts.append(length);
}

QStringView Graphemes::at(qsizetype index) const
{
    // `index` must be less than size(), as the entry after it is read as well.
    return QStringView(m_text).sliced(m_starts.at(index), m_starts.at(index + 1) - m_starts.at(index));
}

QString Graphemes::mid(qsizetype from, qsizetype to) const
{
    // An empty or reversed range returns before any lookup; otherwise `to` may be as large as
    // size().
    if (from >= to) return {};
    return m_text.sliced(m_starts.at(from), m_starts.at(to) - m_starts.at(from));
}

bool Graphemes::is(qsizetype index, char16_t c) const
{
    // The length is tested first, so an "e" followed by U+0301, which spans two units, is not
    // u'e'.
    return m_starts.at(index + 1) - m_starts.at(index) == 1 && m_text.at(m_starts.at(index)) == c;
}

qsizetype Graphemes::indexOf(char16_t c, qsizetype from) const
{
    for (qsizetype i = from; i < size(); ++i) {
        if (is(i, c)) return i;
    }
    return -1;
}

bool Graphemes::isBoundary(qsizetype offset) const
{
    return std::binary_search(m_starts.cbegin(), m_starts.cend(), offset);
}

bool Graphemes::isLetter(QStringView character)
{
    return u_hasBinaryProperty(UChar32(firstCodePoint(character)), UCHAR_ALPHABETIC);
}

bool Graphemes::isNumeral(QStringView character)
{
    return !character.isEmpty() &&
           u_getIntPropertyValue(UChar32(firstCodePoint(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool Graphemes::isWhitespace(QStringView character)
{
    return u_hasBinaryProperty(UChar32(firstCodePoint(character)), UCHAR_WHITE_SPACE);
}

bool Graphemes::isWholeRun(QStringView text, qsizetype from, qsizetype to)
{
    if (from > 0) {
        // Only a prepended mark joins the character before to the run.
        qsizetype start = from - 1;
        // Steps back over a whole surrogate pair, so that the property is looked up for the real
        // code point and not for half of it.
        if (start > 0 && text[start].isLowSurrogate() && text[start - 1].isHighSurrogate()) --start;
        const char32_t before = firstCodePoint(text.sliced(start, from - start));
        if (u_getIntPropertyValue(UChar32(before), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND) return false;
    }
    if (to < text.size()) {
        const int after = u_getIntPropertyValue(UChar32(firstCodePoint(text.sliced(to))), UCHAR_GRAPHEME_CLUSTER_BREAK);
        // These classes attach to whatever stands before them: in a backtick followed by U+0301,
        // the run [0, 1) is only part of a character.
        if (after == U_GCB_EXTEND || after == U_GCB_SPACING_MARK || after == U_GCB_ZWJ) return false;
    }
    return true;
}

bool Graphemes::isUppercase(QStringView character)
{
    if (character.isEmpty()) return false;
    const char32_t first = firstCodePoint(character);
    // requiresSurrogates counts as 0 or 1, so the sizes compare equal only when the view is
    // exactly one code point, of one or two units.
    if (character.size() == QChar::requiresSurrogates(first) + 1 &&
        u_hasBinaryProperty(UChar32(first), UCHAR_UPPERCASE))
        return true;
    bool cased = false;
    for (const char32_t codePoint : character.toUcs4()) {
        cased = cased || u_hasBinaryProperty(UChar32(codePoint), UCHAR_CASED);
    }
    const QString text = character.toString();
    // Text without case can equal its own upper case, as "5" does, so at least one cased code
    // point is required too.
    return cased && Text::uppercased(text) == text;
}
