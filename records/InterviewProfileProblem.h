#pragma once

#include <QString>

// An account's saved setup that could not be used, what became of it, and what the user is told. A damaged one
// (no profile at all, whatever key sealed it) gives way to the default setup and is moved aside under another
// name, so that nothing of it is lost and the next saved setup does not replace it. One that may be intact
// (sealed with another key, or unreadable for now) is left exactly as it is and the account's load stops
// there, so that nothing replaces it before its key or its file is back.
struct InterviewProfileProblem {
    enum class Outcome {
        setAside,   // damaged, and moved to `asidePath`
        notMoved,   // damaged, and it could not be moved (`problem` says why)
        keptSealed, // a sealed box the store's key does not open: another key's, or altered
        notRead     // the file could not be read (`problem` says why)
    };
    Outcome outcome = Outcome::setAside;
    QString path;      // the profile's own place in the interview folder
    QString asidePath; // where a damaged one is now
    QString problem;   // why it could not be moved, or read

    // The default setup stands in for it and the account's meetings load.
    bool usesDefault() const { return outcome == Outcome::setAside || outcome == Outcome::notMoved; }
    // What the user is told: what happened to their saved setup, and what can be done about it.
    QString description() const;
};
