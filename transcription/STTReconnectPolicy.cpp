/*
 * Decides whether and when a broken stream is retried, from its close code and the time passed.
 * STTReconnectAttempts::decide() classifies the failure, checks the attempts and the window, and
 * spends one attempt per retry; the free functions keep no state.
 */
#include "transcription/STTReconnectPolicy.h"

#include <QWebSocketProtocol>

namespace STTReconnectPolicy {

CloseClass classify(std::optional<int> closeCode, bool ticketAlreadyRefreshed)
{
    if (!closeCode) return CloseClass::transient;
    switch (*closeCode) {
    case 4401:
        // One rejection may be answered with a new ticket; a second within the same budget ends
        // recovery.
        return ticketAlreadyRefreshed ? CloseClass::terminal : CloseClass::refreshTicket;
    case 4403:
    case 4429:
    case 4430:
        return CloseClass::terminal;
    default:
        return CloseClass::transient;
    }
}

std::optional<quint64> remainingEpisodeMs(std::optional<quint64> failedAtMs, quint64 nowMs)
{
    if (!failedAtMs) return std::nullopt;
    const quint64 deadline = *failedAtMs + outageBudgetMs;
    // Tested first because the unsigned subtraction would wrap past the deadline. Failed at 1000
    // and now 11000: the deadline is 31000, so 20000 remain.
    return nowMs >= deadline ? 0 : deadline - nowMs;
}

QString giveUpStatus(std::optional<int> closeCode)
{
    if (closeCode == QWebSocketProtocol::CloseCodeTooMuchData)
        return QStringLiteral("Live transcription unavailable — the speech service sent a message too large to "
                              "read. Try again later.");
    return QStringLiteral("Live transcription unavailable — check your connection and try again.");
}

} // namespace STTReconnectPolicy

STTReconnectAttempts::Decision STTReconnectAttempts::decide(std::optional<int> closeCode, quint64 nowMs,
                                                            quint64 jitterMs)
{
    using namespace STTReconnectPolicy;
    // Classified before the flag is set, or the first 4401 would already be terminal.
    const CloseClass cls = classify(closeCode, sawTicketReject);
    if (closeCode == 4401) sawTicketReject = true;
    if (cls == CloseClass::terminal) return GiveUp{};
    if (!windowStartMs) windowStartMs = nowMs;
    if (attempts >= int(backoffMs.size()) || nowMs - *windowStartMs >= retryWindowMs) return GiveUp{};
    // The third retry waits 2000 ms plus jitter and is reported as attempt 3; a sixth finds no
    // entry and gives up above.
    const quint64 delay = backoffMs[size_t(attempts)] + jitterMs;
    ++attempts;
    return Retry{delay, attempts};
}
