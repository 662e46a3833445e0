/*
 * Finds the key that seals the interview files, or makes one when nothing has been sealed yet. The
 * production path first looks for store files in the folder, then loads the stored text and passes
 * both to resolve(), which decodes, creates or refuses. A listing failure ends the attempt before
 * the keychain is touched, because not knowing whether sealed files exist must not count as there
 * being none.
 */
#include "records/InterviewStorageKey.h"

#include "records/InterviewFileStore.h"
#include "records/SealedBox.h"
#include "settings/KeychainStorage.h"
#include "support/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

namespace InterviewStorageKey {

namespace {

InterviewStorageError keyUnavailable()
{
    return {InterviewStorageError::Kind::keyUnavailable, {}};
}

} // namespace

std::expected<QByteArray, InterviewStorageError> resolve(const std::optional<QString> &existing, bool hasEncryptedFiles,
                                                         const std::function<bool(const QString &)> &persist)
{
    if (existing) {
        // Only canonical padded Base64 of exactly 32 bytes; a malformed item is never replaced.
        const QByteArray text = existing->toLatin1();
        // Decoding stops at the first invalid character instead of skipping it, which is what the
        // default would do.
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        // Encoding the bytes again catches what the decoder tolerates, such as missing padding. 32
        // bytes make 44 characters, the last of them "=", so exactly one text is accepted per key.
        // An empty item fails on its length.
        if (existing->size() != text.size() || !decoded || decoded.decoded.size() != SealedBox::keyLength ||
            decoded.decoded.toBase64() != text)
            return std::unexpected(keyUnavailable());
        return decoded.decoded;
    }
    // A new key could not open the files that are already there.
    if (hasEncryptedFiles) return std::unexpected(keyUnavailable());
    const auto key = SealedBox::randomKey();
    // The key is handed out only once it is stored; otherwise files sealed with it would be
    // unreadable after a restart.
    if (!key || !persist(QString::fromLatin1(key->toBase64()))) return std::unexpected(keyUnavailable());
    return *key;
}

std::expected<bool, InterviewStorageError> hasEncryptedFiles(const QString &directory)
{
    const QFileInfo folder(directory);
    if (const auto inTheWay = PrivateFiles::fileInTheWay(directory)) {
        auto error = InterviewStorageError::file(QStringLiteral("Meetings cannot be read or saved"),
                                                 QDir::toNativeSeparators(*inTheWay) +
                                                     QStringLiteral(" is a file where a folder belongs; move it away"));
        error.recoverStep = QStringLiteral(", then choose Recover storage");
        return std::unexpected(error);
    }
    // Before the first save there is no folder, which simply means no files.
    if (!folder.exists()) return false;
    QDir dir(directory);
    if (!folder.isDir() || !dir.isReadable())
        return std::unexpected(
            InterviewStorageError::file(QStringLiteral("Interview folder could not be listed"), directory));
    // Hidden and system entries are listed too, since a store file overlooked here would let a new
    // key be made.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.begin(), names.end(),
                       [](const QString &name) { return InterviewFileStore::isStoreFile(name); });
}

std::expected<QByteArray, InterviewStorageError> production(KeychainStorage &keychain, const QString &directory)
{
    const auto encrypted = hasEncryptedFiles(directory);
    if (!encrypted) return std::unexpected(encrypted.error());
    const QString account = KeychainStorage::interviewStorageKeyAccount;
    // Reading the item back proves that the keychain kept the text unchanged.
    auto key = resolve(keychain.load(account), *encrypted, [&keychain, &account](const QString &text) {
        return keychain.save(text, account) && keychain.load(account) == text;
    });
    // The keyring is asked for its state only after a failure, to pick the advice the user gets.
    if (!key && key.error().kind == InterviewStorageError::Kind::keyUnavailable) {
        switch (keychain.keyringAvailability()) {
        case SecretStore::Availability::locked:
            key.error().keyring = InterviewStorageError::Keyring::locked;
            break;
        case SecretStore::Availability::missing:
            key.error().keyring = InterviewStorageError::Keyring::missing;
            break;
        case SecretStore::Availability::open:
            break;
        }
    }
    return key;
}

} // namespace InterviewStorageKey
