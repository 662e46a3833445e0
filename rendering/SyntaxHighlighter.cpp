/*
 * Colours source code by scanning each line once from left to right. highlight() picks a keyword
 * table and splits the code; highlightLine() then cuts a line into comment, quoted text, words and
 * single characters, and wordRole() classes the words. No state passes from one line to the next,
 * so a quote left open colours just the rest of its own line. Positions count the characters of
 * Graphemes, not UTF-16 units.
 */
#include "rendering/SyntaxHighlighter.h"

#include "support/Graphemes.h"
#include "support/Text.h"

namespace SyntaxHighlighter {

namespace {

// The words are read as Latin-1, so table entries must stay within that range.
QSet<QString> wordSet(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *word : words)
        set.insert(QString::fromLatin1(word));
    return set;
}

// Compared in lower case and whatever the language, so "None", "NULL" and "True" all match.
// Entries here must therefore be lower case.
const QSet<QString> &literalWords()
{
    static const QSet<QString> words = wordSet({"true", "false", "null", "nil", "undefined", "none"});
    return words;
}

bool startsWith(const Graphemes &line, qsizetype at, char16_t first, char16_t second)
{
    return at + 1 < line.size() && line.is(at, first) && line.is(at + 1, second);
}

// The quoted text from the opening quote at `from` through its closing quote, or to the end of the line
// when it is never closed; returns the position after it.
qsizetype quotedEnd(const Graphemes &line, qsizetype from, char16_t quote)
{
    // A backslash shields just the character after it. In "a\"b" the quote at position 3 is
    // skipped, the one at 5 closes the text, and 6 is returned.
    bool escaped = false;
    for (qsizetype i = from + 1; i < line.size(); ++i) {
        if (escaped) {
            escaped = false;
        } else if (line.is(i, u'\\')) {
            escaped = true;
        } else if (line.is(i, quote)) {
            return i + 1;
        }
    }
    return line.size();
}

bool isWordCharacter(const Graphemes &line, qsizetype at)
{
    const QStringView character = line.at(at);
    return Graphemes::isLetter(character) || Graphemes::isNumeral(character) || line.is(at, u'_');
}

// A word begins at a letter, "_" or numeral. One that begins with a numeral is a number: it also takes
// a "." that a numeral follows, so "3.14" stays one token while "1.5.toFixed" splits after "1.5".
qsizetype wordEnd(const Graphemes &line, qsizetype start)
{
    // The first character alone decides whether dots may join the word; a word that starts with a
    // letter ends at any dot.
    const bool number = Graphemes::isNumeral(line.at(start));
    qsizetype end = start + 1;
    while (end < line.size()) {
        if (isWordCharacter(line, end)) {
            ++end;
        } else if (number && line.is(end, u'.') && end + 1 < line.size() && Graphemes::isNumeral(line.at(end + 1))) {
            // Takes the dot and the numeral after it together: in "3.14" the end goes from 1 to 3,
            // then to 4.
            end += 2;
        } else {
            break;
        }
    }
    return end;
}

// Looks for a dot before the word, across any whitespace, and does not ask for a parenthesis after
// it. So "length" in "a.length" counts as well.
bool isMethodCall(qsizetype wordStart, const Graphemes &line)
{
    if (wordStart == 0) return false;
    qsizetype at = wordStart - 1;
    while (at > 0 && Graphemes::isWhitespace(line.at(at)))
        --at;
    return line.is(at, u'.');
}

// Skips spaces but no other whitespace, so "f (x)" counts as a call.
bool isFunctionCall(qsizetype wordEnd, const Graphemes &line)
{
    qsizetype at = wordEnd;
    while (at < line.size() && line.is(at, u' '))
        ++at;
    return at < line.size() && line.is(at, u'(');
}

bool isNumberWord(const Graphemes &line, qsizetype start, qsizetype end)
{
    for (qsizetype i = start; i < end; ++i) {
        if (!Graphemes::isNumeral(line.at(i)) && !line.is(i, u'.')) return false;
    }
    return true;
}

// The first matching test wins, so the order matters. Literals and keywords come before the dot
// test, so a keyword after a dot keeps its keyword colour. The dot test precedes the capital test,
// making "Foo" in "a.Foo" a method, and the capital test precedes the parenthesis test, making
// "Foo(" a type.
TextRole wordRole(const Graphemes &line, qsizetype start, qsizetype end, const QSet<QString> &keywords)
{
    // mid() is given an end position here, not a length.
    const QString word = line.mid(start, end);
    if (literalWords().contains(Text::lowercased(word))) return TextRole::codeKeyword;
    if (keywords.contains(word))
        return controlKeywords().contains(word) ? TextRole::codeControl : TextRole::codeKeyword;
    if (isMethodCall(start, line)) return TextRole::codeMethod;
    if (isNumberWord(line, start, end)) return TextRole::codeNumber;
    if (Graphemes::isUppercase(line.at(start))) return TextRole::codeType;
    if (isFunctionCall(end, line)) return TextRole::codeMethod;
    return TextRole::codeVariable;
}

} // namespace

// Built once on first use and then shared, so references and iterators into the tables stay valid.
// A name added here also needs a branch in normalizedLanguage(), or no tag will reach it.
const QHash<QString, QSet<QString>> &keywords()
{
    static const QHash<QString, QSet<QString>> tables{
        {QStringLiteral("javascript"),
         wordSet({"const", "let",   "var",    "function",  "return", "if",    "else",  "for",
                  "while", "class", "import", "export",    "from",   "async", "await", "new",
                  "true",  "false", "null",   "undefined", "typeof", "this"})},
        {QStringLiteral("typescript"),
         wordSet({"const", "let",   "var",    "function", "return", "if",    "else",  "for",
                  "while", "class", "import", "export",   "from",   "async", "await", "interface",
                  "type",  "enum",  "public", "private",  "true",   "false", "null",  "undefined"})},
        {QStringLiteral("python"),
         wordSet({"def", "class", "return", "if", "elif", "else", "for", "while", "import", "from", "as", "True",
                  "False", "None", "with", "lambda", "pass", "break", "continue"})},
        {QStringLiteral("swift"),
         wordSet({"func", "var",     "let",    "class",  "struct", "enum",  "return", "if",
                  "else", "guard",   "for",    "while",  "import", "true",  "false",  "nil",
                  "self", "private", "public", "static", "async",  "await", "try",    "catch"})},
        {QStringLiteral("java"),
         wordSet({"class", "public", "private", "static", "void", "return", "if", "else", "for", "while", "new", "true",
                  "false", "null", "import", "package", "final", "extends", "implements"})},
    };
    return tables;
}

// wordRole() asks this set after the language's own table has matched. Adding a word here alone
// therefore changes nothing: "switch" is listed, but none of the five tables holds it.
const QSet<QString> &controlKeywords()
{
    static const QSet<QString> words =
        wordSet({"return",  "if",         "else",    "elif",       "for",     "while", "do",    "switch", "case",
                 "break",   "continue",   "import",  "export",     "from",    "as",    "await", "try",    "catch",
                 "finally", "throw",      "throws",  "guard",      "defer",   "with",  "pass",  "new",    "delete",
                 "typeof",  "instanceof", "extends", "implements", "package", "yield"});
    return words;
}

QString normalizedLanguage(const QString &tag)
{
    const QString lower = Text::lowercased(tag);
    if (lower == u"ts" || lower == u"typescript" || lower == u"tsx") return QStringLiteral("typescript");
    if (lower == u"py" || lower == u"python") return QStringLiteral("python");
    if (lower == u"swift") return QStringLiteral("swift");
    if (lower == u"java") return QStringLiteral("java");
    // Also the result for an empty tag.
    return QStringLiteral("javascript");
}

StyledText highlightLine(const QString &text, const QSet<QString> &keywords)
{
    StyledText result;
    const Graphemes line(text);
    qsizetype position = 0;
    // Comment markers and quotes are tested at every character outside words, so `f("a")` colours its
    // string and `x = 1 // why` its comment.
    while (position < line.size()) {
        // Both markers apply whatever the language. "#!" is excluded, so a line that opens with it
        // is coloured character by character and word by word instead of as a comment.
        if (startsWith(line, position, u'/', u'/') ||
            (line.is(position, u'#') && !startsWith(line, position, u'#', u'!'))) {
            // offset() turns the character position into the UTF-16 position that sliced()
            // expects; the two differ once a character takes more than one unit.
            result.append(QStringView(text).sliced(line.offset(position)), TextRole::codeComment);
            break;
        }
        if (line.is(position, u'"') || line.is(position, u'\'') || line.is(position, u'`')) {
            // quotedEnd() looks for the same quote that opened the text, so the apostrophe in
            // "it's" does not close it.
            const qsizetype end = quotedEnd(line, position, line.at(position).at(0).unicode());
            result.append(line.mid(position, end), TextRole::codeString);
            position = end;
            continue;
        }
        const QStringView character = line.at(position);
        if (Graphemes::isLetter(character) || line.is(position, u'_') || Graphemes::isNumeral(character)) {
            const qsizetype end = wordEnd(line, position);
            result.append(line.mid(position, end), wordRole(line, position, end, keywords));
            position = end;
            continue;
        }
        // Adjacent characters of this role merge into one run inside append().
        result.append(character, TextRole::codeDefault);
        ++position;
    }
    return result;
}

StyledText highlight(const QString &code, const QString &language)
{
    const QHash<QString, QSet<QString>> &tables = keywords();
    auto table = tables.constFind(normalizedLanguage(language));
    // Each name normalizedLanguage() returns has a table today; the fallback keeps the dereference
    // below valid if the two ever drift apart.
    if (table == tables.cend()) table = tables.constFind(QStringLiteral("javascript"));
    StyledText result;
    const QStringList lines = code.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // split() drops the line feeds, so one is put back before each line but the first.
        // "a\n\nb" gives "a", one unstyled run of two line feeds, and "b".
        if (i > 0) result.append(u"\n", TextRole::unstyled);
        result.append(highlightLine(lines.at(i), *table));
    }
    return result;
}

} // namespace SyntaxHighlighter
