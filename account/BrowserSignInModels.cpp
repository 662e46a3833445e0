/*
 * Builds the values and the page address for a browser sign-in, checks the link that comes back,
 * and turns failures into text for the user. The verifier is random, the challenge is its hash,
 * and the state ties the returning link to its attempt. Page address and callback are handled
 * strictly: anything malformed gives an empty optional instead of a best guess. The functions keep
 * no state between calls.
 */
#include "account/BrowserSignInModels.h"

#include "platform/IncomingUrl.h"
#include "settings/SettingValues.h"
#include "support/JsonCoding.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

// Just the server kind carries its own text; the others have fixed sentences. The return after the
// switch covers a value outside the enum.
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

// Each character is one of 66, which gives about 386 bits of randomness. PKCE allows 43 to 128
// characters, so a changed length must stay in that range.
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

// The 32-byte digest becomes 43 characters once the padding is dropped. The URL-safe alphabet lets
// it stand in a query without escaping.
QString pkceChallengeS256(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomState()
{
    // Two UUID texts of 36 characters make 72; removing their 8 hyphens leaves 64.
    QString state = JsonCoding::newUuidText() + JsonCoding::newUuidText();
    return state.remove(QLatin1Char('-'));
}

namespace {

// Limited to ASCII on purpose: toInt() alone would also take a sign, so "%+5" would pass as an
// escape.
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Percent-decodes one query component; none unless every escape is well-formed and the bytes are UTF-8.
std::optional<QString> decodedComponent(QStringView raw)
{
    // Bytes are collected first and decoded together, since one character may span several
    // escapes: "%C3%A9" becomes the bytes C3 A9 and then "é". A plus sign stays a plus sign.
    QByteArray bytes;
    qsizetype i = 0;
    while (i < raw.size()) {
        const qsizetype escape = raw.indexOf(u'%', i);
        bytes += raw.sliced(i, (escape < 0 ? raw.size() : escape) - i).toUtf8();
        if (escape < 0) break;
        // Both digits must exist before they are read: in "a%4" the escape is at 1 and the size is
        // 3, so 1 + 2 >= 3 refuses it.
        if (escape + 2 >= raw.size() || !isHexDigit(raw[escape + 1]) || !isHexDigit(raw[escape + 2]))
            return std::nullopt;
        bytes += char(raw.sliced(escape + 1, 2).toInt(nullptr, 16));
        i = escape + 3;
    }
    // Stateless makes a sequence cut off at the end an error, so "%C3" alone is refused instead of
    // being held for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

std::optional<CallbackParameters> callbackParameters(const QString &rawUrl)
{
    // Read from the raw text: QUrl lower-cases the host and decodes escapes, which would let "AUTH",
    // "%61uth" or an empty user part ("@auth") pass for the exact shape.
    static const QString prefix = QStringLiteral("quillet://auth/callback");
    if (!isQuilletUrl(rawUrl) || !rawUrl.startsWith(prefix)) return std::nullopt;
    if (!QUrl(rawUrl, QUrl::StrictMode).isValid()) return std::nullopt;
    const QStringView rest = QStringView(rawUrl).sliced(prefix.size());
    // The prefix test alone would accept "callbackX" or "callback/more"; the next character must
    // be the question mark.
    if (!rest.startsWith(u'?') || rest.contains(u'#')) return std::nullopt;
    QStringList codes;
    QStringList states;
    for (const QStringView item : rest.sliced(1).split(u'&')) {
        // Split at the first equals sign, so "code=a=b" gives the value "a=b". An item without one
        // has an empty value.
        const qsizetype equals = item.indexOf(u'=');
        const auto name = decodedComponent(item.first(equals < 0 ? item.size() : equals));
        const auto value = decodedComponent(equals < 0 ? QStringView() : item.sliced(equals + 1));
        // Badly encoded items refuse the whole link, even under names that are otherwise ignored.
        if (!name || !value) return std::nullopt;
        if (*name == QLatin1String("code")) codes.append(*value);
        if (*name == QLatin1String("state")) states.append(*value);
    }
    // Duplicates are refused instead of picking one, so the result does not depend on their order.
    if (codes.size() != 1 || states.size() != 1 || codes.first().isEmpty() || states.first().isEmpty())
        return std::nullopt;
    return CallbackParameters{codes.first(), states.first()};
}

std::optional<QUrl> pageUrl(const QString &webBase, const QString &challenge, const QString &state)
{
    QUrl page(CloudConfig::normalizedBaseURL(webBase) + QStringLiteral("/auth/mac"), QUrl::StrictMode);
    const QString scheme = page.scheme();
    // Checked after joining, so a base without a scheme or host is caught here before a browser is
    // asked to open it.
    if (!page.isValid() || page.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("challenge"), challenge);
    query.addQueryItem(QStringLiteral("state"), state);
    page.setQuery(query);
    return page;
}

QString errorText(int status, const QByteArray &body)
{
    // Comes first, so a 404 gives this sentence whatever its body says.
    if (status == 404)
        return QStringLiteral("Desktop sign-in is not available on this server yet. Deploy the latest quillet-api or "
                              "use a local API for dev.");
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject() && document.object().value("detail").isString())
        return document.object().value("detail").toString();
    // Reached for plain text and also for JSON without a "detail" string, which is then shown as
    // it arrived.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    // An empty body would show the user nothing: say which status came back instead.
    if (decoder.hasError() || text.trimmed().isEmpty()) return QStringLiteral("HTTP %1").arg(status);
    return text;
}

} // namespace BrowserSignIn
