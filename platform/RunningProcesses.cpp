#include "platform/RunningProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace RunningProcesses {

QList<RunningProcess> list(const QString &procRoot)
{
    QList<RunningProcess> processes;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        const QString folder = procRoot + QLatin1Char('/') + entry;
        QFile comm(folder + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly)) continue; // ended meanwhile
        const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        const QString program = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
        processes.append({pid, name, program.isEmpty() ? QString() : QFileInfo(program).fileName()});
    }
    return processes;
}

} // namespace RunningProcesses
