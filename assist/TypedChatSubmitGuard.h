#pragma once

#include <QString>

#include <limits>

// Refuses a typed question when the same text was accepted less than `windowSeconds` ago, so a doubled
// Return press or click does not send it twice. A plain value, used on the main thread.
class TypedChatSubmitGuard {
public:
    explicit TypedChatSubmitGuard(double windowSeconds)
        : m_windowSeconds(windowSeconds)
    {
    }

    double windowSeconds() const { return m_windowSeconds; }

    // `now` in absolute seconds. A refusal records nothing, so it does not extend the window.
    bool shouldAccept(const QString &text, double now);

private:
    double m_windowSeconds;
    QString m_lastText;
    double m_lastAcceptedAt = -std::numeric_limits<double>::infinity();
};
