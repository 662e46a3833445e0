#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The browser sign-in's error; its description is what the user sees.
struct BrowserAuthError {
    enum class Kind { server, cancelled, noCallback, invalidCallback, timeout };
    Kind kind = Kind::server;
    QString text;

    static BrowserAuthError server(QString text) { return {Kind::server, std::move(text)}; }
    static BrowserAuthError of(Kind kind) { return {kind, {}}; }
    QString description() const;
    bool operator==(const BrowserAuthError &) const = default;
};

// The pieces of one sign-in attempt, made fresh for each.
namespace BrowserSignIn {

QString randomPKCEVerifier();                       // 64 unreserved characters
QString pkceChallengeS256(const QString &verifier); // base64url(SHA-256), no padding
QString randomState();                              // 64 upper-case hexadecimal characters

struct CallbackParameters {
    QString code;
    QString state;
};
// A callback is exactly quillet://auth/callback with one non-empty "code" and one non-empty "state",
// each validly percent-encoded UTF-8; no user part, port or fragment.
std::optional<CallbackParameters> callbackParameters(const QString &rawUrl);

// The sign-in web page under the web base address; none when the base yields no http(s) address with a host.
std::optional<QUrl> pageUrl(const QString &webBase, const QString &challenge, const QString &state);

// The text of a failed start, token or complete answer.
QString errorText(int status, const QByteArray &body);

} // namespace BrowserSignIn
