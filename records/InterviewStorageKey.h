#pragma once

#include "records/InterviewStorageError.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

class KeychainStorage;

// The one key that seals every interview file, kept as Base64 text in the secret store. A new key is made
// only while no encrypted file exists: a key that cannot be read is an error the user can recover from,
// never a reason to start over and leave the existing files unreadable.
namespace InterviewStorageKey {

// The 32 key bytes: the stored text when it is exactly a 32-byte key, else a new key when no encrypted file
// exists and `persist` stored its text (and read it back unchanged).
std::expected<QByteArray, InterviewStorageError> resolve(const std::optional<QString> &existing, bool hasEncryptedFiles,
                                                         const std::function<bool(const QString &)> &persist);
// True when `directory` holds a file with one of the store's extensions.
std::expected<bool, InterviewStorageError> hasEncryptedFiles(const QString &directory);
// resolve() with the secret store's item and the folder's files.
std::expected<QByteArray, InterviewStorageError> production(KeychainStorage &keychain, const QString &directory);

} // namespace InterviewStorageKey
