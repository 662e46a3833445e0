#pragma once

#include <QString>
#include <QStringList>

// The parent side: starts the child, kills it with SIGKILL after a random delay, reopens the files and
// sorts the outcome. Each trial goes on from the files the one before left.
class CrashTrials {
public:
    struct Figures {
        int trials = 0;
        int killsDuringWrite = 0;
        int killsInStage = 0; // kills while the save was in the subject's stage 1
        int atLastSave = 0;   // the files hold the newest save begun
        int atOneBefore = 0;  // the save cut short left the one before it
        int lostOrCorrupt = 0;
        int setAside = 0;     // files the loading code moved aside (a failure unless the state still read)
        int leftBehind = 0;   // temporary files a killed write left in the folder
        qint64 saves = 0;     // versions saved across all trials
        QStringList failures; // one line per lost or corrupt trial
    };

    CrashTrials(QString executable, QString mode, QString folder, quint32 seed, int maxDelayMicroseconds);

    // Runs `count` trials; stops at the first lost or corrupt state (later trials would start from it).
    Figures run(int count);

private:
    QString m_executable;
    QString m_mode;
    QString m_folder;
    quint32 m_seed;
    int m_maxDelay;
};
