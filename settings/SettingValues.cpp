/*
 * Converts the settings' enums to and from their stored form, splits model keys into provider and
 * model id, and decides which cloud address applies. The text enums each have one table that is
 * searched in both directions, so a spelling is written down once. A saved cloud address is
 * compared with a list of retired host fragments and gives way to the built-in address on a match.
 * The built-in addresses can be replaced at run time by one shared value, which also affects that
 * list.
 */
#include "settings/SettingValues.h"

namespace SettingValues {

namespace {

// Text that matches no row gives nothing, which leaves the choice of a default to the caller.
template <typename Enum, size_t N>
std::optional<Enum> fromRaw(const QString &raw, const std::array<std::pair<Enum, const char *>, N> &table)
{
    for (const auto &[value, text] : table)
        if (raw == QLatin1String(text)) return value;
    return std::nullopt;
}

// A value without a row gives an empty string, so each new enum value needs its row before it is
// saved.
template <typename Enum, size_t N> QString toRaw(Enum value, const std::array<std::pair<Enum, const char *>, N> &table)
{
    for (const auto &[candidate, text] : table)
        if (candidate == value) return QString::fromLatin1(text);
    return {};
}

constexpr std::array<std::pair<AIProvider, const char *>, 3> providers{
    {{AIProvider::gemini, "gemini"}, {AIProvider::openai, "openai"}, {AIProvider::claude, "claude"}}};
constexpr std::array<std::pair<AssistProviderMode, const char *>, 3> providerModes{
    {{AssistProviderMode::single, "single"},
     {AssistProviderMode::multi, "multi"},
     {AssistProviderMode::fallback, "fallback"}}};
// The stored text is not always the enum's name: automatic is kept as "auto".
constexpr std::array<std::pair<AutoAssistFilter, const char *>, 3> autoAssistFilters{
    {{AutoAssistFilter::off, "off"}, {AutoAssistFilter::smart, "smart"}, {AutoAssistFilter::automatic, "auto"}}};
constexpr std::array<std::pair<CloudSpeedMode, const char *>, 2> speedModes{
    {{CloudSpeedMode::flash, "flash"}, {CloudSpeedMode::pro, "pro"}}};
// Here brief is kept as "short". Changing a text in these tables makes values saved under the old
// one unreadable.
constexpr std::array<std::pair<AnswerLengthPreference, const char *>, 3> answerLengths{
    {{AnswerLengthPreference::brief, "short"},
     {AnswerLengthPreference::normal, "normal"},
     {AnswerLengthPreference::detailed, "detailed"}}};

} // namespace

QString rawValue(AIProvider value)
{
    return toRaw(value, providers);
}
QString rawValue(AssistProviderMode value)
{
    return toRaw(value, providerModes);
}
QString rawValue(AutoAssistFilter value)
{
    return toRaw(value, autoAssistFilters);
}
QString rawValue(CloudSpeedMode value)
{
    return toRaw(value, speedModes);
}
QString rawValue(AnswerLengthPreference value)
{
    return toRaw(value, answerLengths);
}

// This setting is stored as a number, not text. The numbers must stay equal to those in
// questionPauseSensitivity(), or a saved choice is lost on reading.
double rawValue(QuestionPauseSensitivity value)
{
    switch (value) {
    case QuestionPauseSensitivity::fast:
        return 1.0;
    case QuestionPauseSensitivity::normal:
        return 1.5;
    case QuestionPauseSensitivity::patient:
        return 2.0;
    }
    return 1.5;
}

std::optional<AIProvider> aiProvider(const QString &raw)
{
    return fromRaw(raw, providers);
}
std::optional<AssistProviderMode> assistProviderMode(const QString &raw)
{
    return fromRaw(raw, providerModes);
}
std::optional<AutoAssistFilter> autoAssistFilter(const QString &raw)
{
    return fromRaw(raw, autoAssistFilters);
}
std::optional<CloudSpeedMode> cloudSpeedMode(const QString &raw)
{
    return fromRaw(raw, speedModes);
}
std::optional<AnswerLengthPreference> answerLengthPreference(const QString &raw)
{
    return fromRaw(raw, answerLengths);
}

// Exact comparison works because 1.0, 1.5 and 2.0 have exact binary forms. Any other number, such
// as 0 or 1.4, gives nothing.
std::optional<QuestionPauseSensitivity> questionPauseSensitivity(double raw)
{
    if (raw == 1.0) return QuestionPauseSensitivity::fast;
    if (raw == 1.5) return QuestionPauseSensitivity::normal;
    if (raw == 2.0) return QuestionPauseSensitivity::patient;
    return std::nullopt;
}

QString shortName(AIProvider provider)
{
    switch (provider) {
    case AIProvider::gemini:
        return QStringLiteral("Gemini");
    case AIProvider::openai:
        return QStringLiteral("OpenAI");
    case AIProvider::claude:
        return QStringLiteral("Claude");
    }
    return {};
}

} // namespace SettingValues

std::optional<AIModelChoice> AIModelChoice::parse(const QString &modelKey)
{
    // The provider is the first non-empty piece before a ":"; everything after that colon is the model id,
    // further colons included.
    qsizetype start = 0;
    // Leading colons are skipped. For ":gemini:a:b" the start moves to 1, the next colon is at 7,
    // the provider is "gemini" and the model id is "a:b".
    while (start < modelKey.size() && modelKey.at(start) == QLatin1Char(':'))
        ++start;
    const qsizetype colon = modelKey.indexOf(QLatin1Char(':'), start);
    if (colon < 0) return std::nullopt;
    const auto provider = SettingValues::aiProvider(modelKey.mid(start, colon - start));
    if (!provider) return std::nullopt;
    // Only the model id is trimmed: "openai: gpt-4o " gives "gpt-4o", while a space before
    // "openai" makes the provider unknown and the whole key fails.
    const QString modelId = modelKey.mid(colon + 1).trimmed();
    if (modelId.isEmpty()) return std::nullopt;
    return AIModelChoice{*provider, modelId};
}

namespace CloudConfig {

namespace {
// Built on first use, and returned by reference so that overrideBuiltInAddresses() can assign to
// it. The API and web addresses both read this one value.
QString &builtInOverride()
{
    static QString address;
    return address;
}

bool isLoopbackAddress(const QString &address)
{
    return address.contains(QStringLiteral("127.0.0.1")) || address.contains(QStringLiteral("localhost"));
}
} // namespace

QString builtInBaseURL()
{
    const QString &override = builtInOverride();
    return override.isEmpty() ? QStringLiteral(QUILLET_DEFAULT_CLOUD_URL) : override;
}

QString builtInWebURL()
{
    const QString &override = builtInOverride();
    return override.isEmpty() ? QStringLiteral(QUILLET_DEFAULT_CLOUD_WEB_URL) : override;
}

// Worked out anew on each call because an override can change the answer: with a localhost
// override the two loopback fragments are left out.
QStringList retiredBaseURLHosts()
{
    QStringList hosts{QStringLiteral("herokuapp.com"),   QStringLiteral("onrender.com"),
                      QStringLiteral("api.tarvole.app"), QStringLiteral("cloud.tarvole.app"),
                      QStringLiteral("52.14.82.117"),    QStringLiteral("18.188.9.201")};
    // A development build that talks to the local stand-in must keep its loopback address.
    if (!isLoopbackAddress(builtInBaseURL())) hosts << QStringLiteral("127.0.0.1") << QStringLiteral("localhost");
    return hosts;
}

// With nothing saved the default is returned unmarked, so the caller has nothing to write. A match
// sets migrated, which tells the caller to store the replacement. Fragments match anywhere in the
// saved text, with case respected.
Resolution resolveBaseURL(const std::optional<QString> &saved, const QString &defaultURL, const QStringList &retired)
{
    if (!saved) return {defaultURL, false};
    for (const QString &fragment : retired)
        if (saved->contains(fragment)) return {defaultURL, true};
    return {*saved, false};
}

Resolution resolveBaseURL(const std::optional<QString> &saved)
{
    return resolveBaseURL(saved, builtInBaseURL(), retiredBaseURLHosts());
}

// White space goes first so that the slashes behind it can be reached: " /ab/c// " becomes "ab/c",
// with inner slashes kept. For "///" begin runs up to end, the second loop does nothing and the
// result is empty.
QString normalizedBaseURL(const QString &address)
{
    QString result = address.trimmed();
    qsizetype begin = 0;
    qsizetype end = result.size();
    while (begin < end && result.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && result.at(end - 1) == QLatin1Char('/'))
        --end;
    return result.mid(begin, end - begin);
}

// Call this before the settings store is built, since the store resolves its base address once
// while loading. An empty address brings back the compiled-in ones.
void overrideBuiltInAddresses(const QString &address)
{
    builtInOverride() = address;
}

} // namespace CloudConfig
