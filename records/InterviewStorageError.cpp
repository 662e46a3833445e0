/*
 * Turns a storage failure into the wording shown to the user and into a cause that callers can act
 * on. The wording depends on the kind and, for an unavailable key, also on the state of the
 * keyring; it comes as a pair, with and without the Recover storage step. The write cause ignores
 * the wording and looks only at the system's error number.
 */
#include "records/InterviewStorageError.h"

#include <cerrno>

StorageNotice InterviewStorageError::notice() const
{
    // The key's notices: what is wrong, the step that Recover storage takes (said only beside it), and that
    // nothing was lost.
    const auto keyNotice = [](const QString &problem, const QString &recoverStep) {
        const QString preserved = QStringLiteral("Existing interviews are preserved.");
        return StorageNotice{problem + u' ' + recoverStep + u' ' + preserved, problem + u' ' + preserved};
    };
    switch (kind) {
    case Kind::keyUnavailable:
        switch (keyring) {
        case Keyring::locked:
            return keyNotice(
                QStringLiteral("Your keyring is locked, so Quillet cannot read its saved interview encryption key."),
                QStringLiteral("Click Recover storage and unlock the keyring when asked."));
        // Written out in full because the recovery step here continues a sentence about starting
        // the keyring, and that advice must also stay in the text without the button.
        case Keyring::missing:
            return {QStringLiteral("No keyring is running, so Quillet cannot read its saved interview encryption key. "
                                   "Start your desktop’s keyring (such as GNOME Keyring or KWallet), then click "
                                   "Recover storage. Existing interviews are preserved."),
                    QStringLiteral("No keyring is running, so Quillet cannot read its saved interview encryption key. "
                                   "Start your desktop’s keyring (such as GNOME Keyring or KWallet). Existing "
                                   "interviews are preserved.")};
        // An open keyring that still gave no usable key falls through to the general request for
        // access below.
        case Keyring::open:
            break;
        }
        return keyNotice(QStringLiteral("Your saved interview encryption key needs keyring access."),
                         QStringLiteral("Click Recover storage and allow Quillet to access its saved key."));
    case Kind::invalidRecord:
        return QStringLiteral("Interview file could not be verified.");
    case Kind::unreadable:
        return QStringLiteral(
            "Interview file could not be opened: it was sealed with another key or has been altered.");
    case Kind::undecodable:
        return QStringLiteral("Interview file could not be read: its content is not a valid interview.");
    case Kind::fileSystem:
        // The step is appended without a separator, so it must bring its own punctuation, as in ",
        // then choose Recover storage".
        return recoverStep.isEmpty() ? StorageNotice(detail) : StorageNotice(detail + recoverStep, detail);
    }
    return detail;
}

InterviewStorageError::WriteCause InterviewStorageError::writeCause() const
{
    // The error number has a meaning only for file system failures.
    if (kind != Kind::fileSystem) return WriteCause::unknown;
    switch (systemError) {
    case ENOSPC:
    // An exhausted disk quota counts as a full disk.
    case EDQUOT:
        return WriteCause::noSpace;
    case EROFS:
        return WriteCause::readOnly;
    case EACCES:
    case EPERM:
        return WriteCause::notPermitted;
    // Also taken for 0, when the system gave no number.
    default:
        return WriteCause::unknown;
    }
}
