#pragma once

#include <QList>
#include <QString>

#include <expected>
#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

// A regular expression with ICU semantics (\b, \s, $, case folding and "$1" replacement syntax), which
// is what the app's text rules are written in. A compiled pattern is immutable and may be shared by
// threads; every operation makes its own matcher.
class IcuRegex {
public:
    enum Option {
        NoOption = 0,
        CaseInsensitive = 1 << 0,
        MultiLine = 1 << 1, // ^ and $ match at line ends
        DotAll = 1 << 2,
        Comments = 1 << 3,
    };
    Q_DECLARE_FLAGS(Options, Option)

    struct Match {
        QList<qsizetype> starts; // per group, in UTF-16 units; -1 when the group took no part
        QList<qsizetype> ends;
        QStringList texts;

        qsizetype start(int group = 0) const { return starts.value(group, -1); }
        qsizetype end(int group = 0) const { return ends.value(group, -1); }
        QString captured(int group = 0) const { return texts.value(group); }
    };

    static std::expected<IcuRegex, QString> compile(const QString &pattern, Options options = NoOption);
    // For patterns fixed in the source: an invalid one is a programming error and aborts.
    static IcuRegex fromLiteral(const QString &pattern, Options options = NoOption);
    // `literal` with a backslash before every metacharacter: a pattern that matches exactly that text.
    static QString escaped(const QString &literal);

    bool contains(const QString &text) const;
    bool matchesEntirely(const QString &text) const;
    std::optional<Match> firstMatch(const QString &text, qsizetype from = 0) const;
    QList<Match> allMatches(const QString &text) const;
    QString replaceAll(const QString &text, const QString &replacement) const;
    QString replaceFirst(const QString &text, const QString &replacement) const;

    QString pattern() const { return m_source; }

private:
    IcuRegex(std::shared_ptr<const icu::RegexPattern> compiled, QString source);

    std::shared_ptr<const icu::RegexPattern> m_compiled;
    QString m_source;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(IcuRegex::Options)
