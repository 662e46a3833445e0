#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The small value types the settings store keeps. Each is stored by its raw value and built back from
// one only by an exact, case-sensitive match.
namespace SettingValues {
Q_NAMESPACE
QML_ELEMENT

enum class AIProvider { gemini, openai, claude };
Q_ENUM_NS(AIProvider)
enum class AssistProviderMode { single, multi, fallback };
Q_ENUM_NS(AssistProviderMode)
enum class AutoAssistFilter { off, smart, automatic };
Q_ENUM_NS(AutoAssistFilter)
enum class CloudSpeedMode { flash, pro };
Q_ENUM_NS(CloudSpeedMode)
enum class AnswerLengthPreference { brief, normal, detailed };
Q_ENUM_NS(AnswerLengthPreference)
enum class QuestionPauseSensitivity { fast, normal, patient };
Q_ENUM_NS(QuestionPauseSensitivity)

QString rawValue(AIProvider value);
QString rawValue(AssistProviderMode value);
QString rawValue(AutoAssistFilter value);
QString rawValue(CloudSpeedMode value);
QString rawValue(AnswerLengthPreference value);
double rawValue(QuestionPauseSensitivity value);

std::optional<AIProvider> aiProvider(const QString &raw);
std::optional<AssistProviderMode> assistProviderMode(const QString &raw);
std::optional<AutoAssistFilter> autoAssistFilter(const QString &raw);
std::optional<CloudSpeedMode> cloudSpeedMode(const QString &raw);
std::optional<AnswerLengthPreference> answerLengthPreference(const QString &raw);
std::optional<QuestionPauseSensitivity> questionPauseSensitivity(double raw);

QString shortName(AIProvider provider); // "Gemini", "OpenAI", "Claude"

} // namespace SettingValues

// A provider and a model id, parsed from a model key such as "gemini:gemini-2.5-flash".
struct AIModelChoice {
    SettingValues::AIProvider provider;
    QString modelId;

    static std::optional<AIModelChoice> parse(const QString &modelKey);
    bool operator==(const AIModelChoice &) const = default;
};

// Rules for the cloud addresses kept in the settings.
namespace CloudConfig {

struct Resolution {
    QString resolved;
    bool migrated = false;
};

// The built-in addresses of this build.
QString builtInBaseURL();
QString builtInWebURL();
// Host fragments that mark a saved address as no longer valid: former hosting addresses and, unless this
// is a development build whose own default is local, the loopback host.
QStringList retiredBaseURLHosts();

Resolution resolveBaseURL(const std::optional<QString> &saved, const QString &defaultURL, const QStringList &retired);
Resolution resolveBaseURL(const std::optional<QString> &saved);
// Trims white space, then "/" characters, from both ends.
QString normalizedBaseURL(const QString &address);

// Development builds may replace the built-in addresses for one run: the local cloud stand-in serves
// both the API and the sign-in page.
void overrideBuiltInAddresses(const QString &address);

} // namespace CloudConfig
