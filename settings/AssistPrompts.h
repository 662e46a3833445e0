#pragma once

#include "settings/SettingValues.h"

#include <QDate>
#include <QString>

// The answer-preference instruction sent with every answer request.
namespace AssistPrompts {
QString effectiveAnswerPreferences(const QString &base, SettingValues::AnswerLengthPreference length);
}

// Whether a question asks for current or searched information (then a live search runs with it).
namespace AnswerHumanizer {
bool hasFreshnessOrSearchIntent(const QString &text, const QDate &today = QDate::currentDate());
inline bool needsLiveResearch(const QString &text, const QDate &today = QDate::currentDate())
{
    return hasFreshnessOrSearchIntent(text, today);
}
} // namespace AnswerHumanizer
