#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A text seen as a sequence of user-perceived characters (extended grapheme clusters), with the
// character classes that text rules test: each class is taken from the character's first code point.
class Graphemes {
public:
    explicit Graphemes(QString text);

    const QString &text() const { return m_text; }
    qsizetype size() const { return m_starts.size() - 1; }
    // UTF-16 offset where character `index` starts; `size()` gives the end of the text.
    qsizetype offset(qsizetype index) const { return m_starts.at(index); }
    QStringView at(qsizetype index) const;
    // The characters [from, to) as text.
    QString mid(qsizetype from, qsizetype to) const;
    // True when character `index` is exactly the one code unit `c` (no combining marks attached).
    bool is(qsizetype index, char16_t c) const;
    // The index of the first character at or after `from` that is exactly `c`, or -1.
    qsizetype indexOf(char16_t c, qsizetype from) const;
    // True when a character boundary falls at UTF-16 offset `offset`.
    bool isBoundary(qsizetype offset) const;

    // True when text[from, to) is a run of whole characters. Judged from its two neighbours alone, so only
    // for a run that begins and ends with a plain symbol, punctuation or space (a backtick, a hyphen).
    static bool isWholeRun(QStringView text, qsizetype from, qsizetype to);

    static bool isLetter(QStringView character);     // Alphabetic
    static bool isNumeral(QStringView character);    // any Unicode numeric type
    static bool isWhitespace(QStringView character); // White_Space
    // A single code point with the Uppercase property, or a cased character equal to its upper case.
    static bool isUppercase(QStringView character);

private:
    QString m_text;
    QList<qsizetype> m_starts; // one per character, then the end offset
};
