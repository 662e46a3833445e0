#pragma once

#include <QString>
#include <QStringList>

// Text rules measured the way a reader sees text: "characters" are grapheme clusters, case mapping is
// locale-independent (ICU root), sentences and words come from ICU's break iterators.
namespace Text {

int graphemeCount(const QString &text);
QString graphemePrefix(const QString &text, int count);
QString graphemeSuffix(const QString &text, int count);

QString lowercased(const QString &text);
QString uppercased(const QString &text);

QStringList sentences(const QString &text); // trimmed, empty ones dropped; abbreviations do not split
QStringList words(const QString &text);     // letter and number words only, punctuation and spaces left out
// The pieces between white-space characters (Unicode white space, line breaks included), empty ones dropped;
// punctuation stays attached to its word.
QStringList whitespaceWords(const QString &text);

// Ordering by Unicode code points (UTF-16 code-unit order differs above U+D7FF).
bool codePointLess(const QString &a, const QString &b);

// The character sets that trimming rules name: `whitespaces` is Unicode category Zs plus the tab,
// `newlines` is U+000A to U+000D, U+0085, U+2028 and U+2029.
enum class Trim { whitespaces, newlines, whitespacesAndNewlines };
bool isTrimmed(char32_t codePoint, Trim set);
QString trimmed(const QString &text, Trim set);
bool isBlank(const QString &text); // nothing left after trimming whitespacesAndNewlines

// Equal as a reader sees it: the same characters up to canonical equivalence (NFC).
bool canonicallyEqual(const QString &a, const QString &b);

} // namespace Text
