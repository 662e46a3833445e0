/*
 * Runs ICU regular expressions over QStrings, with one compiled pattern shared by copies of the
 * object and a new matcher for each operation. Input reaches ICU as an alias of the caller's
 * string, so that string must stay unchanged until the matcher is done, while results are copied
 * out and may outlive it. Both searches build their results in matchOf. When no matcher can be
 * made, searches find nothing and replacements return the text as given.
 */
#include "support/IcuRegex.h"

#include "support/IcuString.h"

#include <unicode/regex.h>

namespace {

uint32_t icuFlags(IcuRegex::Options options)
{
    uint32_t flags = 0;
    if (options & IcuRegex::CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & IcuRegex::MultiLine) flags |= UREGEX_MULTILINE;
    if (options & IcuRegex::DotAll) flags |= UREGEX_DOTALL;
    if (options & IcuRegex::Comments) flags |= UREGEX_COMMENTS;
    return flags;
}

IcuRegex::Match matchOf(const icu::RegexMatcher &matcher)
{
    IcuRegex::Match match;
    UErrorCode status = U_ZERO_ERROR;
    // groupCount leaves out group 0, the whole match, hence the <=: "(a)(b)" counts 2 groups and
    // fills three entries.
    for (int32_t group = 0; group <= matcher.groupCount(); ++group) {
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        match.starts.append(start);
        match.ends.append(end);
        // A group that took no part still gets an entry, which keeps the three lists aligned by
        // group number. "(a)|(b)" on "b" gives the starts 0, -1, 0 and the texts "b", empty, "b".
        match.texts.append(start < 0 ? QString() : IcuString::toQString(matcher.group(group, status)));
    }
    return match;
}

} // namespace

IcuRegex::IcuRegex(std::shared_ptr<const icu::RegexPattern> compiled, QString source)
    : m_compiled(std::move(compiled))
    , m_source(std::move(source))
{
}

std::expected<IcuRegex, QString> IcuRegex::compile(const QString &pattern, Options options)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::shared_ptr<const icu::RegexPattern> compiled(
        icu::RegexPattern::compile(IcuString::alias(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled)
        return std::unexpected(
            QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset));
    return IcuRegex(std::move(compiled), pattern);
}

IcuRegex IcuRegex::fromLiteral(const QString &pattern, Options options)
{
    auto regex = compile(pattern, options);
    // qFatal does not return, so the dereference below is reached only with a value.
    if (!regex) qFatal("invalid built-in regular expression %s: %s", qPrintable(pattern), qPrintable(regex.error()));
    return *std::move(regex);
}

QString IcuRegex::escaped(const QString &literal)
{
    // A backslash before each metacharacter, so the pattern text reads like the literal ("node\.js").
    static const QString metacharacters = QStringLiteral("\\*?+[](){}^$|./");
    QString pattern;
    // Room for the worst case, in which each character needs a backslash.
    pattern.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        if (metacharacters.contains(c)) pattern.append(QLatin1Char('\\'));
        pattern.append(c);
    }
    return pattern;
}

bool IcuRegex::contains(const QString &text) const
{
    return firstMatch(text).has_value();
}

bool IcuRegex::matchesEntirely(const QString &text) const
{
    const icu::UnicodeString input = IcuString::alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    // The status is checked again after matching, because ICU can also fail while it runs; such a
    // failure counts as no match.
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

std::optional<IcuRegex::Match> IcuRegex::firstMatch(const QString &text, qsizetype from) const
{
    const icu::UnicodeString input = IcuString::alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    // A start equal to the text's size is let through, since a pattern such as "$" can still match
    // empty there.
    if (U_FAILURE(status) || from > text.size()) return std::nullopt;
    if (!matcher->find(int64_t(from), status) || U_FAILURE(status)) return std::nullopt;
    return matchOf(*matcher);
}

QList<IcuRegex::Match> IcuRegex::allMatches(const QString &text) const
{
    const icu::UnicodeString input = IcuString::alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    QList<Match> matches;
    if (U_FAILURE(status)) return matches;
    // Each find goes on from the end of the last match, so matches never overlap: "aa" in "aaaa"
    // gives [0, 2) and [2, 4). A failure midway ends the loop and keeps the matches found so far.
    while (matcher->find(status) && U_SUCCESS(status))
        matches.append(matchOf(*matcher));
    return matches;
}

QString IcuRegex::replaceAll(const QString &text, const QString &replacement) const
{
    const icu::UnicodeString input = IcuString::alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    if (U_FAILURE(status)) return text;
    // "$1" in the replacement inserts a group and a backslash makes the next character literal:
    // "(a)(b)" with "$2$1" turns "abab" into "baba". A reference to a group the pattern lacks
    // makes ICU fail, and the text comes back unchanged.
    const icu::UnicodeString result = matcher->replaceAll(IcuString::alias(replacement), status);
    return U_FAILURE(status) ? text : IcuString::toQString(result);
}

QString IcuRegex::replaceFirst(const QString &text, const QString &replacement) const
{
    const icu::UnicodeString input = IcuString::alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->matcher(input, status));
    if (U_FAILURE(status)) return text;
    // Follows the same replacement syntax as replaceAll; without a match the result equals the
    // text.
    const icu::UnicodeString result = matcher->replaceFirst(IcuString::alias(replacement), status);
    return U_FAILURE(status) ? text : IcuString::toQString(result);
}
