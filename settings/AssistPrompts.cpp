/*
 * Prepares the answer-style instruction and decides from the wording of a question whether it
 * needs fresh information. The two parts are independent and keep no state between calls apart
 * from patterns compiled once. The search check goes from plain phrases to patterns to years near
 * the given date, and stops at the first hit.
 */
#include "settings/AssistPrompts.h"

#include "support/IcuRegex.h"
#include "support/Text.h"

#include <array>

namespace AssistPrompts {

QString effectiveAnswerPreferences(const QString &base, SettingValues::AnswerLengthPreference length)
{
    QString text = base.trimmed();
    // Blank preferences get a general default, so the length sentence below has text to follow.
    if (text.isEmpty())
        text = QStringLiteral("Use natural, clear language. Adapt length and structure to the question; preserve "
                              "accuracy and completeness.");
    switch (length) {
    case SettingValues::AnswerLengthPreference::normal:
        return text;
    case SettingValues::AnswerLengthPreference::brief:
        // The leading space separates this sentence from the user's text.
        return text + QStringLiteral(" Prefer concise answers without omitting necessary details.");
    case SettingValues::AnswerLengthPreference::detailed:
        return text + QStringLiteral(" Give a thorough answer with structure, examples, and trade-offs when helpful.");
    }
    return text;
}

} // namespace AssistPrompts

namespace AnswerHumanizer {

bool hasFreshnessOrSearchIntent(const QString &text, const QDate &today)
{
    const QString lowered = Text::lowercased(text.trimmed());
    if (lowered.isEmpty()) return false;

    // These match anywhere in the text, even inside words. The space after "google " lets "google
    // qt" match but not "googled".
    static const std::array<const char *, 11> phrases = {
        "search the web", "search web",  "search github", "search online",   "search for", "look up",
        "google ",        "find recent", "research ",     "on the internet", "web search"};
    for (const char *phrase : phrases)
        if (lowered.contains(QLatin1String(phrase))) return true;

    // The second pattern allows up to three words between: "current stable qt version" matches
    // with two, while "current" alone does not.
    static const std::array<IcuRegex, 3> freshness = {
        IcuRegex::fromLiteral(QStringLiteral("\\b(latest|newest|most recent)\\b")),
        IcuRegex::fromLiteral(QStringLiteral(
            "\\b(current|recent)\\s+(?:[\\w.+-]+\\s+){0,3}?(version|release|releases|lts|price|prices|pricing|status|"
            "news|update|updates|changes|events?|ceo|rate|rates|stock|weather|outage|announcement)\\b")),
        IcuRegex::fromLiteral(QStringLiteral("\\b(today|right now|as of|this (week|month|year)|news)\\b")),
    };
    for (const IcuRegex &pattern : freshness)
        if (pattern.contains(lowered)) return true;

    // For a date in 2025 this accepts 2024, 2025 and 2026, but not 2023. The word boundaries keep
    // 12025 from counting as 2025.
    for (int year : {today.year() - 1, today.year(), today.year() + 1}) {
        if (IcuRegex::fromLiteral(QStringLiteral("\\b%1\\b").arg(year)).contains(lowered)) return true;
    }
    return false;
}

} // namespace AnswerHumanizer
