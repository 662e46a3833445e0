#include "account/BrowserSignInModels.h"

#include "app/IncomingUrl.h"
#include "support/JsonCoding.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

QString BrowserAuthError::description() const
{
    switch (kind) {
    case Kind::server:
        return text;
    case Kind::cancelled:
        return QStringLiteral("Sign in was cancelled.");
    case Kind::noCallback:
        return QStringLiteral("No response from browser sign-in.");
    case Kind::invalidCallback:
        return QStringLiteral("Invalid sign-in callback from browser.");
    case Kind::timeout:
        return QStringLiteral("Sign in timed out. Please try again.");
    }
    return text;
}

namespace BrowserSignIn {

QString randomPKCEVerifier()
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    QString verifier;
    verifier.reserve(64);
    // bounded() draws without modulo bias from the system's secure source.
    for (int i = 0; i < 64; ++i)
        verifier.append(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
    return verifier;
}

QString pkceChallengeS256(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomState()
{
    QString state = JsonCoding::newUuidText() + JsonCoding::newUuidText();
    return state.remove(QLatin1Char('-'));
}

std::optional<CallbackParameters> callbackParameters(const QString &rawUrl)
{
    if (!isQuilletUrl(rawUrl)) return std::nullopt;
    const QUrl url(rawUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host() != QLatin1String("auth") || url.path() != QLatin1String("/callback") ||
        !url.userInfo().isEmpty() || url.port() != -1 || url.hasFragment())
        return std::nullopt;
    const QUrlQuery query(url);
    const QStringList codes = query.allQueryItemValues(QStringLiteral("code"), QUrl::FullyDecoded);
    const QStringList states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    if (codes.size() != 1 || states.size() != 1 || codes.first().isEmpty() || states.first().isEmpty())
        return std::nullopt;
    return CallbackParameters{codes.first(), states.first()};
}

QString errorText(int status, const QByteArray &body)
{
    if (status == 404)
        return QStringLiteral("Desktop sign-in is not available on this server yet. Deploy the latest quillet-api or "
                              "use a local API for dev.");
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject() && document.object().value("detail").isString())
        return document.object().value("detail").toString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    // An empty body would show the user nothing: say which status came back instead.
    if (decoder.hasError() || text.trimmed().isEmpty()) return QStringLiteral("HTTP %1").arg(status);
    return text;
}

} // namespace BrowserSignIn
