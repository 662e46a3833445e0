#pragma once

#include "assist/AssistErrorPolicy.h"

#include <QByteArray>

#include <expected>

// What to do after a failed streamed attempt. Waits are fixed and short: a busy service (409) is asked
// again after its own delay, clamped to 1 to 3 s, at most twice; a gateway error or a broken connection
// once after 300 ms; a connection that breaks again is asked once more for the whole answer at once.
namespace AssistRetryPolicy {

struct Action {
    enum class Kind { retryAfterMilliseconds, retryAfterSeconds, fallBackToNonStream, giveUp };
    Kind kind = Kind::giveUp;
    int amount = 0;

    bool operator==(const Action &) const = default;
};

// `attempt`: the transient repeats so far; `conflicts`: the conflict repeats so far.
Action shouldRetry(const AssistFailure &failure, int attempt, int conflicts);

// The request body with "stream" false, for the single-response fallback; a top level that is not an
// object is left as it is.
std::expected<QByteArray, QString> retargetPayloadForNonStream(const QByteArray &body);

} // namespace AssistRetryPolicy
