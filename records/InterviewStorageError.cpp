#include "records/InterviewStorageError.h"

QString InterviewStorageError::description() const
{
    switch (kind) {
    case Kind::keyUnavailable:
        return QStringLiteral("Your saved interview encryption key needs Keychain access. Click Recover storage and "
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
