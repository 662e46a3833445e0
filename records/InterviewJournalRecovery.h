#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// A record whose journal held a frame that could not be read, or was no file at all: the record was kept as it
// stood before that frame, and the damaged journal was set aside beside it under another name.
struct InterviewJournalRecovery {
    QUuid id;
    QString ownerID;
    QString title;                   // the meeting's title, as History shows it
    QDateTime keptUpTo;              // the last change of the record that could be read
    std::optional<qint64> lostBytes; // the journal's bytes from the first bad frame on; none when it was no file
    QString asideFileName;           // the damaged journal's name now
    QString notAFile;                // what stood in the journal's place ("a folder") when it was no file

    // What the user is told: which meeting, up to when it was kept, and where the rest is.
    QString description() const;
};
