#pragma once

#include <QString>

// An account's saved setup that could not be read: the default setup is used instead, and the file was moved
// aside under another name so that nothing of it is lost and the next saved setup does not replace it.
struct InterviewProfileRecovery {
    QString fileName;  // the profile's own name in the interview folder
    QString asidePath; // where it is now; empty when it could not be moved
    QString problem;   // why it could not be moved, when it could not

    // What the user is told: that the meetings are there, and where the damaged setup went.
    QString description() const;
};
