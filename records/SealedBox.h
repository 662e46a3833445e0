#pragma once

#include <QByteArray>

#include <optional>

// AES-256-GCM in the combined form: a fresh 12-byte nonce, the ciphertext, the 16-byte tag; no associated data.
namespace SealedBox {

inline constexpr int keyLength = 32;
inline constexpr int nonceLength = 12;
inline constexpr int tagLength = 16;
inline constexpr int overhead = nonceLength + tagLength;

// Nothing when the key is not 32 bytes or the random source fails.
std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plaintext);
// Nothing when the unit is too short or its tag does not verify (another key, altered bytes).
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed);
// 32 bytes from the system's cryptographic random source, or nothing.
std::optional<QByteArray> randomKey();

} // namespace SealedBox
