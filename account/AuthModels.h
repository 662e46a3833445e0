#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// The account service's error; its description is what the user sees.
struct AuthError {
    // abandoned: a browser sign-in given up for a newer one, which the user waits for instead; nobody shows it.
    enum class Kind { server, notLoggedIn, sessionExpired, abandoned };
    Kind kind = Kind::server;
    QString text; // Kind::server only

    static AuthError server(QString text) { return {Kind::server, std::move(text)}; }
    static AuthError notLoggedIn() { return {Kind::notLoggedIn, {}}; }
    static AuthError sessionExpired() { return {Kind::sessionExpired, {}}; }
    static AuthError abandoned() { return {Kind::abandoned, {}}; }
    QString description() const;
    bool operator==(const AuthError &) const = default;
};

// A token pair from a sign-in exchange or a refresh.
struct TokenResponse {
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0; // seconds
    QString userID;
    QString email;
    std::optional<QString> name;

    static std::expected<TokenResponse, AuthError> fromJson(const QByteArray &json);
    QString resolvedName() const;
};

struct MeResponse {
    QString userID;
    QString email;
    std::optional<QString> name;

    static std::expected<MeResponse, AuthError> fromJson(const QByteArray &json);
    QString resolvedName() const;
};

// The name to show: the trimmed name, else the part of the e-mail before its first "@", else the e-mail.
QString resolvedDisplayName(const std::optional<QString> &name, const QString &email);
