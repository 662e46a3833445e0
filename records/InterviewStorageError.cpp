#include "records/InterviewStorageError.h"

QString InterviewStorageError::description() const
{
    switch (kind) {
    case Kind::keyUnavailable:
        switch (keyring) {
        case Keyring::locked:
            return QStringLiteral("Your keyring is locked, so Quillet cannot read its saved interview encryption key. "
                                  "Click Recover storage and unlock the keyring when asked. Existing interviews are "
                                  "preserved.");
        case Keyring::missing:
            return QStringLiteral("No keyring is running, so Quillet cannot read its saved interview encryption key. "
                                  "Start your desktop’s keyring (such as GNOME Keyring or KWallet), then click "
                                  "Recover storage. Existing interviews are preserved.");
        case Keyring::open:
            break;
        }
        return QStringLiteral("Your saved interview encryption key needs keyring access. Click Recover storage and "
                              "allow Quillet to access its saved key. Existing interviews are preserved.");
    case Kind::invalidRecord:
        return QStringLiteral("Interview file could not be verified.");
    case Kind::unreadable:
        return QStringLiteral(
            "Interview file could not be opened: it was sealed with another key or has been altered.");
    case Kind::undecodable:
        return QStringLiteral("Interview file could not be read: its content is not a valid interview.");
    case Kind::fileSystem:
        return detail;
    }
    return detail;
}
