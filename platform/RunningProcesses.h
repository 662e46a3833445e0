#pragma once

#include <QList>
#include <QString>

// One process of this machine as /proc shows it.
struct RunningProcess {
    qint64 pid = 0;
    QString name;       // the kernel's short name (comm), at most 15 characters
    QString executable; // the file name of its program, empty when the process is not ours to inspect

    bool operator==(const RunningProcess &) const = default;
};

namespace RunningProcesses {

// Every process visible under `procRoot`.
QList<RunningProcess> list(const QString &procRoot = QStringLiteral("/proc"));

} // namespace RunningProcesses
