#pragma once

#include <QByteArray>
#include <QString>

// Reading the account endpoints' error answers.
namespace CloudAccountApi {

// The text of a failed answer: the body's "detail" text, else the "msg" texts of a "detail" list joined
// by "; ", else a body that is not JSON as text; "HTTP <status>" when that leaves nothing to show.
QString errorText(int status, const QByteArray &body);

// Why a refresh was refused, for the log: "superseded", "code_other", "user_not_found", "expired",
// "session_not_found", "unknown_401" or "http_<status>".
QString rejectionCode(int status, const QByteArray &body);

// The message of a refusal that ended the session because the account signed in elsewhere.
std::optional<QString> supersededMessage(const QByteArray &body);

} // namespace CloudAccountApi
