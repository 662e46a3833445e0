#pragma once

#include <QDateTime>

// When a live meeting tells the user it has gone quiet, and when it suggests ending it.
namespace MeetingPromptRules {

// A level above this counts as something heard.
inline constexpr double audibleLevel = 0.01;
inline constexpr qint64 silenceWarningMs = 20'000;
inline constexpr qint64 suggestEndMs = 90'000;

struct State {
    bool live = false;
    bool paused = true;
    QDateTime lastAudibleAt;
    bool dismissed = false;        // the user dismissed the suggestion
    bool meetingAppClosed = false; // a watched meeting application quit while listening
    // The meeting's audio is captured: not only asked for while the recording consent or the start's checks
    // wait. Silence counts only from here.
    bool capturing = false;
};

bool silenceWarning(const State &state, const QDateTime &now);
bool suggestEnd(const State &state, const QDateTime &now);

} // namespace MeetingPromptRules
