#pragma once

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
    Kind kind = Kind::invalidRecord;
    QString detail;

    QString description() const;
    static InterviewStorageError file(const QString &what, const QString &reason)
    {
        return {Kind::fileSystem, what + QStringLiteral(": ") + reason};
    }
};
