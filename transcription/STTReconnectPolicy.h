#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <variant>

// When a lost speech-to-text stream is tried again: backoff per retry, one retry window and one outage
// budget, and which close codes end recovery at once.
namespace STTReconnectPolicy {

inline constexpr std::array<quint64, 5> backoffMs{500, 1000, 2000, 4000, 8000};
inline constexpr quint64 retryWindowMs = 30'000;
inline constexpr quint64 outageBudgetMs = 30'000;
// A reconnect gives the retry budget back only once its connection has held this long: a service that
// takes the connection and breaks it at once is retried on the backoff, not every half second.
inline constexpr quint64 stableConnectionMs = 2'000;

enum class CloseClass { transient, refreshTicket, terminal };

CloseClass classify(std::optional<int> closeCode, bool ticketAlreadyRefreshed);
// Absent when no outage is open; 0 once the budget is spent.
std::optional<quint64> remainingEpisodeMs(std::optional<quint64> failedAtMs, quint64 nowMs);

// The status when recovery gives up, by the close code of the failure that ended it (none: the connection
// was lost or never answered). A stream the service broke with a message past the size bound is the
// service's fault, not the connection's.
QString giveUpStatus(std::optional<int> closeCode);

} // namespace STTReconnectPolicy

// The retry budget of one outage; reset at every capture start and once a reconnect has held.
struct STTReconnectAttempts {
    struct Retry {
        quint64 delayMs;
        int attempt; // from 1
        bool operator==(const Retry &) const = default;
    };
    struct GiveUp {
        bool operator==(const GiveUp &) const = default;
    };
    using Decision = std::variant<Retry, GiveUp>;

    int attempts = 0;
    std::optional<quint64> windowStartMs;
    bool sawTicketReject = false;

    Decision decide(std::optional<int> closeCode, quint64 nowMs, quint64 jitterMs);
    void succeeded() { *this = {}; }
};
