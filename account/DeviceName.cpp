/*
 * Asks the system's hostname service over D-Bus first, then Qt, and ends with a fixed text, so the
 * result is not empty.
 */
#include "account/DeviceName.h"

#include <QDBusInterface>
#include <QSysInfo>

namespace DeviceName {

QString computerName()
{
    QDBusInterface hostname(QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
                            QStringLiteral("org.freedesktop.hostname1"), QDBusConnection::systemBus());
    if (hostname.isValid()) {
        const QString pretty = hostname.property("PrettyHostname").toString().trimmed();
        // An unset or blank pretty name falls through to the plain host name.
        if (!pretty.isEmpty()) return pretty;
    }
    const QString host = QSysInfo::machineHostName().trimmed();
    return host.isEmpty() ? QStringLiteral("Linux computer") : host;
}

} // namespace DeviceName
