/*
 * Sorts a failed answer into a cancellation or a sentence for the user. Both public functions work
 * from the typed failure first and from its lowercased description, which descriptionOf extracts,
 * only after that. userFacingMessage asks isCancellation before anything else, so an empty
 * optional is its signal that there is nothing to show.
 */
#include "assist/AssistErrorPolicy.h"

#include "support/Text.h"

#include <algorithm>

namespace {

QString descriptionOf(const AssistFailure &failure)
{
    // Each branch compiles only for its own type, because CloudAssistError has a description()
    // method and the others a field or no text. A new alternative in AssistFailure must have a
    // description field or get its own branch here.
    return std::visit(
        [](const auto &error) -> QString {
            using Error = std::decay_t<decltype(error)>;
            if constexpr (std::is_same_v<Error, CloudAssistError>)
                return error.description();
            else if constexpr (std::is_same_v<Error, AssistCancelled>)
                return {};
            else
                return error.description;
        },
        failure);
}

// Only the text is lowercased by the callers, so the words must be lower-case ASCII to match.
bool containsAny(const QString &lower, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&](const char *word) { return lower.contains(QLatin1String(word)); });
}

} // namespace

namespace AssistErrorPolicy {

bool isCancellation(const AssistFailure &failure)
{
    if (std::holds_alternative<AssistCancelled>(failure)) return true;
    const auto *transport = std::get_if<AssistTransportError>(&failure);
    if (transport && transport->code == QNetworkReply::OperationCanceledError) return true;
    return containsAny(Text::lowercased(descriptionOf(failure)), {"cancellationerror", "cancelled", "canceled"});
}

std::optional<QString> userFacingMessage(const AssistFailure &failure)
{
    if (isCancellation(failure)) return std::nullopt;
    // These two kinds carry a text that is shown unchanged, so they must return before the word
    // matching below replaces it with a fixed sentence.
    if (const auto *cloud = std::get_if<CloudAssistError>(&failure);
        cloud && (cloud->kind == CloudAssistError::Kind::provider || cloud->kind == CloudAssistError::Kind::tooLong))
        return cloud->text;
    // The first matching group wins: "Not signed in" becomes "not signed in" and gives the session
    // sentence, but a text that also contains "network" gives the connection one.
    const QString lower = Text::lowercased(descriptionOf(failure));
    if (containsAny(lower, {"could not connect", "connection refused", "network", "unreachable"}))
        return QStringLiteral("Can't reach Quillet right now. Check your internet connection and try again.");
    if (containsAny(lower, {"invalid token", "session expired", "missing bearer token", "not signed in"}))
        return QStringLiteral("Session expired \u2014 open Settings (Ctrl+,) \u2192 Account and sign in again.");
    return QStringLiteral("Something went wrong while getting your answer. Please try again.");
}

} // namespace AssistErrorPolicy
