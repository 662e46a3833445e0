#pragma once

#include "assist/CloudAssistError.h"

#include <QNetworkReply>
#include <QString>

#include <optional>
#include <variant>

// The request's CancelToken was cancelled (the user stopped it, or a newer request replaced it).
struct AssistCancelled {
    bool operator==(const AssistCancelled &) const = default;
};

// A failure of the network layer itself, as QNetworkReply reports it.
struct AssistTransportError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString description;

    bool operator==(const AssistTransportError &) const = default;
};

// Any other component's error on the answer path (for example the account's "Not signed in" error).
struct AssistOtherError {
    QString description;

    bool operator==(const AssistOtherError &) const = default;
};

using AssistFailure = std::variant<CloudAssistError, AssistTransportError, AssistCancelled, AssistOtherError>;

// The rules every place that handles a failed answer shares: a cancellation is never shown and never
// retried; a real failure is shown as one of a few fixed sentences, or the service's own text when it
// has no model provider.
namespace AssistErrorPolicy {

// Decided by the failure's type and code, never by the words of a message.
bool isCancellation(const AssistFailure &failure);
std::optional<QString> userFacingMessage(const AssistFailure &failure);

} // namespace AssistErrorPolicy
