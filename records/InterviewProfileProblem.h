#pragma once

#include "records/StorageNotice.h"
#include "support/RegularFile.h"

#include <QString>

#include <optional>

// An account's saved setup that could not be used, what became of it, and what the user is told. A damaged one
// (no profile at all, whatever key sealed it) gives way to the default setup and is moved aside under another
// name, so that nothing of it is lost and the next saved setup does not replace it. A sealed box the store's key
// does not open may be intact and another key's: the default setup stands in for it while it stays where it
// is, for the key to come back, until a new setup is saved and it is moved aside first. One that cannot be read
// for now is left as it is and the account's load stops there, so that nothing replaces it.
struct InterviewProfileProblem {
    enum class Outcome {
        setAside,       // damaged, and moved to `asidePath`
        notMoved,       // damaged, and it could not be moved (`problem` says why)
        keptSealed,     // a sealed box the store's key does not open: damaged, or another key's
        sealedSetAside, // such a box, moved to `asidePath` before a new setup took its place
        notRead         // the file could not be read (`problem` says why)
    };
    Outcome outcome = Outcome::setAside;
    QString path;      // the profile's own place in the interview folder
    QString asidePath; // where a damaged one is now
    QString problem;   // why it could not be moved, or read
    // What stood in its place when that was no file at all (a folder, a named pipe...): it is named, not called a
    // damaged file.
    std::optional<RegularFile::Entry> notAFile;

    // The default setup stands in for it and the account's meetings load.
    bool usesDefault() const { return outcome != Outcome::notRead; }
    // What the user is told: what happened to their saved setup, and what can be done about it. The texts name the
    // file briefly; its full path is the notice's file.
    StorageNotice notice() const;
    QString description() const { return notice().withRecovery; }
};
