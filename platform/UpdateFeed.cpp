/*
 * Turns the raw bytes of an update feed into a version, a page and notes, or into an error text.
 * The outer JSON gives up two Base64 members, the signature is checked over the decoded payload
 * bytes, and only then are those same bytes parsed as JSON. That order is the rule to keep: no
 * field of the payload is looked at until the signature holds.
 */
#include "platform/UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace {

bool signatureValid(const QByteArray &payload, const QByteArray &signature, const QByteArray &publicKey)
{
    // Raw Ed25519 keys are 32 bytes and signatures 64, so any other length, an empty key included,
    // is refused before OpenSSL is called.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A null key or context stops the chain before it is used. The digest stays null because
    // Ed25519 does its own hashing, and comparing with 1 matters because OpenSSL may report
    // failure as 0 or as a negative number.
    const bool valid =
        key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                         size_t(signature.size()), reinterpret_cast<const unsigned char *>(payload.constData()),
                         size_t(payload.size())) == 1;
    // OpenSSL's error queue belongs to the thread, so entries left by a failed check could be
    // taken for the failure of a later call.
    ERR_clear_error();
    return valid;
}

std::optional<QByteArray> base64Member(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString()) return std::nullopt;
    // A stray character makes the whole member fail instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::expected<UpdateFeed, QString> UpdateFeed::verify(const QByteArray &feed, const QByteArray &publicKey)
{
    // Text that is not JSON gives an empty object, so it ends at the missing-member check below.
    const QJsonObject envelope = QJsonDocument::fromJson(feed).object();
    const auto payload = base64Member(envelope, "payload");
    const auto signature = base64Member(envelope, "signature");
    if (!payload || !signature) return std::unexpected(QStringLiteral("The update feed is malformed."));
    if (!signatureValid(*payload, *signature, publicKey))
        return std::unexpected(QStringLiteral("The update feed's signature is not valid."));

    const QJsonObject announcement = QJsonDocument::fromJson(*payload).object();
    const QVersionNumber version = QVersionNumber::fromString(announcement.value("version").toString());
    const QUrl page(announcement.value("download_url").toString(), QUrl::StrictMode);
    // A version needs leading digits: "1.4.2-beta" gives 1.4.2, while "beta" or a missing member
    // gives a null version. Notes are optional and become an empty string.
    if (version.isNull() || !page.isValid() || page.scheme() != QLatin1String("https"))
        return std::unexpected(QStringLiteral("The update feed is malformed."));
    return UpdateFeed{version, page, announcement.value("notes").toString()};
}
