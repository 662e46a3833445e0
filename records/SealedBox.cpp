/*
 * Encrypts and authenticates byte arrays with AES-256-GCM through OpenSSL's EVP calls, and draws
 * random keys for it. seal writes nonce, ciphertext and tag into one buffer and open takes them
 * apart by the same offsets, so the two must change together. Calls share no state: each makes its
 * own cipher context, which its owner frees on every return path.
 */
#include "records/SealedBox.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

auto bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

auto bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

} // namespace

namespace SealedBox {

std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plaintext)
{
    if (key.size() != keyLength) return std::nullopt;
    // GCM ciphertext is as long as its plaintext, so one allocation holds everything: 100 bytes of
    // text give 128, with the nonce at 0, the ciphertext at 12 and the tag at 112.
    QByteArray sealed(overhead + plaintext.size(), Qt::Uninitialized);
    if (RAND_bytes(bytes(sealed), nonceLength) != 1) return std::nullopt;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    int finalWritten = 0;
    // The cipher is set first without key or nonce, because the nonce length can only be set on a
    // chosen cipher and must be known before the nonce is read. The tag exists only after the
    // final step.
    const bool ok = context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) == 1 &&
                    EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(sealed)) == 1 &&
                    EVP_EncryptUpdate(context.get(), bytes(sealed) + nonceLength, &written, bytes(plaintext),
                                      int(plaintext.size())) == 1 &&
                    EVP_EncryptFinal_ex(context.get(), bytes(sealed) + nonceLength + written, &finalWritten) == 1 &&
                    EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagLength,
                                        bytes(sealed) + nonceLength + plaintext.size()) == 1;
    if (!ok) {
        // OpenSSL queues errors per thread; entries left here could be taken for the failure of a
        // later, unrelated call.
        ERR_clear_error();
        return std::nullopt;
    }
    return sealed;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed)
{
    if (key.size() != keyLength || sealed.size() < overhead) return std::nullopt;
    const qsizetype length = sealed.size() - overhead;
    QByteArray plaintext(length, Qt::Uninitialized);
    // A copy, because the control call takes a non-const pointer and sealed is const.
    QByteArray tag = sealed.right(tagLength);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    int finalWritten = 0;
    // The update step already writes decrypted bytes, but they are unverified until the final step
    // has compared the tag, which must be set before it. The buffer is therefore returned only
    // when the whole chain succeeded.
    const bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceLength, nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(sealed)) == 1 &&
        EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, bytes(sealed) + nonceLength, int(length)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagLength, bytes(tag)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finalWritten) == 1;
    if (!ok) {
        ERR_clear_error();
        return std::nullopt;
    }
    return plaintext;
}

std::optional<QByteArray> randomKey()
{
    QByteArray key(keyLength, Qt::Uninitialized);
    if (RAND_bytes(bytes(key), keyLength) != 1) return std::nullopt;
    return key;
}

} // namespace SealedBox
