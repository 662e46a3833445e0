/*
 * Serves an update announcement as Base64 JSON with an Ed25519 signature beside it, and hands out
 * the public key that verifies it. Signing and the public key both start from the same seed, so
 * they always belong together. The announcement is built anew at each request from the state
 * object the installer returns, so a change to that object shows in the next answer.
 */
#include "devcloud/UpdateRoutes.h"

#include "devcloud/DevCloudServer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace devcloud {

namespace {

// A development key, published with the stand-in on purpose: it signs nothing a user installs.
const QByteArray privateSeed = QByteArray::fromHex("258021ad24feb4307389563b0cff0414d0c36c7aba1a38eaf2c04f51929834f3");

using KeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The caller owns the key through the handle. The handle is null when OpenSSL cannot build the
// key, so both users test it first.
KeyHandle signingKey()
{
    return KeyHandle(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                  reinterpret_cast<const unsigned char *>(privateSeed.constData()),
                                                  size_t(privateSeed.size())),
                     &EVP_PKEY_free);
}

// Gives the 64-byte signature, or an empty array when any step fails. The digest arguments stay
// null because Ed25519 does its own hashing and signs the message in one call.
QByteArray sign(const QByteArray &payload)
{
    const KeyHandle key = signingKey();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, 0);
    size_t length = size_t(signature.size());
    const bool signedOk =
        key && context && EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(payload.constData()), size_t(payload.size())) == 1;
    // OpenSSL keeps errors in a queue per thread; a failure left there could be taken for that of
    // a later, unrelated call.
    ERR_clear_error();
    return signedOk ? signature : QByteArray();
}

} // namespace

QByteArray updateFeedPublicKey()
{
    const KeyHandle key = signingKey();
    QByteArray raw(32, 0);
    size_t length = size_t(raw.size());
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(raw.data()), &length) != 1)
        raw.clear();
    ERR_clear_error();
    return raw;
}

UpdateFeedState *installUpdateRoutes(DevCloudServer &server)
{
    auto *state = new UpdateFeedState;
    state->version = QStringLiteral(QUILLET_VERSION);
    // The server owns the state, which keeps the pointer held by the handler valid; a caller must
    // not delete it.
    state->setParent(&server);
    server.route("GET", QStringLiteral("/updates/feed.json"), [state](const RecordedRequest &, ResponseWriter writer) {
        QJsonObject announcement{{"version", state->version}, {"download_url", state->downloadUrl}};
        if (!state->notes.isEmpty()) announcement.insert("notes", state->notes);
        // The signature covers exactly these bytes. They travel as Base64 so that a reader can
        // verify them as signed, without having to write the JSON again in the same form.
        const QByteArray payload = QJsonDocument(announcement).toJson(QJsonDocument::Compact);
        writer.sendJson(200, QJsonObject{{"payload", QString::fromLatin1(payload.toBase64())},
                                         {"signature", QString::fromLatin1(sign(payload).toBase64())}});
    });
    return state;
}

} // namespace devcloud
