/*
 * Turns the cloud's JSON answers into typed account data and gives errors and names the wording
 * shown to users. Both fromJson parsers work alike: decodeObject() yields an object and a flag,
 * the field checks can only lower that flag, and one final test turns a lowered flag into a
 * decoding error. No partly filled result is therefore returned as a success.
 */
#include "account/AuthModels.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

struct Decoded {
    QJsonObject object;
    bool ok = false;
};

// Malformed JSON, or a top level that is not an object, gives an empty object with ok false.
// Callers can go on reading fields and judge ok once at the end.
Decoded decodeObject(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    return {document.object(), error.error == QJsonParseError::NoError && document.isObject()};
}

AuthError decodingError(const char *what)
{
    return AuthError::server(QStringLiteral("The cloud sent an unreadable %1 answer.").arg(QLatin1String(what)));
}

// An absent or null field is a valid nullopt. Another non-string type clears *ok, which is never
// set to true here, so an earlier failure survives.
std::optional<QString> optionalText(const QJsonObject &object, const char *key, bool *ok)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isString()) *ok = false;
    return value.toString();
}

} // namespace

QString AuthError::description() const
{
    switch (kind) {
    case Kind::server:
        return text;
    case Kind::notLoggedIn:
        return QStringLiteral("Not signed in to Quillet Cloud.");
    case Kind::sessionExpired:
        // Shown where a signed-out user is: the welcome window, whose own button signs in.
        return QStringLiteral("Session expired — sign in again to continue.");
    case Kind::abandoned:
        return QStringLiteral("Sign in was cancelled.");
    }
    return text;
}

QString resolvedDisplayName(const std::optional<QString> &name, const QString &email)
{
    if (name && !name->trimmed().isEmpty()) return name->trimmed();
    // With "ana@mail" the first piece is "ana"; "@" alone leaves no pieces, so the text is
    // returned whole.
    const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? email : pieces.first();
}

std::expected<TokenResponse, AuthError> TokenResponse::fromJson(const QByteArray &json)
{
    const Decoded decoded = decodeObject(json);
    const QJsonObject &o = decoded.object;
    bool ok = decoded.ok;
    for (const char *key : {"access_token", "refresh_token", "user_id", "email"})
        ok = ok && o.value(QLatin1String(key)).isString();
    const QJsonValue expires = o.value("expires_in");
    // An integer: a JSON number without a fraction.
    ok = ok && expires.isDouble() && expires.toDouble() == double(qint64(expires.toDouble()));
    TokenResponse tokens{o.value("access_token").toString(), o.value("refresh_token").toString(),
                         qint64(expires.toDouble()),         o.value("user_id").toString(),
                         o.value("email").toString(),        optionalText(o, "name", &ok)};
    // Tested after construction because optionalText() may still clear ok while the name is read.
    if (!ok) return std::unexpected(decodingError("token"));
    return tokens;
}

QString TokenResponse::resolvedName() const
{
    return resolvedDisplayName(name, email);
}

std::expected<MeResponse, AuthError> MeResponse::fromJson(const QByteArray &json)
{
    const Decoded decoded = decodeObject(json);
    const QJsonObject &o = decoded.object;
    bool ok = decoded.ok && o.value("user_id").isString() && o.value("email").isString();
    MeResponse me{o.value("user_id").toString(), o.value("email").toString(), optionalText(o, "name", &ok)};
    if (!ok) return std::unexpected(decodingError("profile"));
    return me;
}

QString MeResponse::resolvedName() const
{
    return resolvedDisplayName(name, email);
}
