#pragma once

#include "assist/CloudAssistError.h"

#include <QByteArray>

#include <optional>

// Turns an unsuccessful answer of the answer service into its error: 429 is the quota, a service without a
// model provider says so, every other status is an HTTP error with the service's text.
namespace AssistResponseCheck {

// Nothing for a status of 200 to 299.
std::optional<CloudAssistError> errorFor(int status, const QByteArray &body, const QByteArray &retryAfterHeader);
// "Retry-After" in whole seconds; an HTTP date or anything else gives nothing.
std::optional<int> retryAfterSeconds(const QByteArray &header);

} // namespace AssistResponseCheck
