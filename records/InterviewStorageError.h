#pragma once

#include "records/StorageNotice.h"

#include <QString>

// Why the interview store could not do what it was asked.
struct InterviewStorageError {
    enum class Kind {
        keyUnavailable, // the storage key is missing or malformed while encrypted files exist
        invalidRecord,  // a file or journal that does not hold what it should, or another owner's record
        unreadable,     // a sealed file that does not open with the key (another key, altered bytes)
        undecodable,    // opened, but not a valid stored value
        fileSystem      // reading, writing or removing a file failed; `detail` says how
    };
    // For keyUnavailable: what the keyring said when the key could not be had, so the text says what helps.
    enum class Keyring { open, locked, missing };
    Kind kind = Kind::invalidRecord;
    QString detail;
    Keyring keyring = Keyring::open;
    // For fileSystem: the system's error number, 0 when it gave none.
    int systemError = 0;
    // For fileSystem: what to do then with the "Recover storage" button, told only beside it.
    QString recoverStep;

    // What the user is told beside the "Recover storage" button.
    QString description() const { return notice().withRecovery; }
    StorageNotice notice() const;
    static InterviewStorageError file(const QString &what, const QString &reason, int systemError = 0)
    {
        return {Kind::fileSystem, what + QStringLiteral(": ") + reason, Keyring::open, systemError};
    }
    // What kept a file from being written, as far as the system said: each asks the user for another step.
    enum class WriteCause { unknown, noSpace, readOnly, notPermitted };
    WriteCause writeCause() const;
};
