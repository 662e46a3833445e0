/*
 * Turns a file path into a file URL and sends it to the file manager without waiting for the
 * answer. The containing folder is worked out beforehand, so both fallbacks, no session bus and a
 * failed call, can open it.
 */
#include "platform/FileRevealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

DesktopFileRevealer::DesktopFileRevealer(OpenFolder openFolder)
    : m_openFolder(std::move(openFolder))
{
    // Calling an empty std::function throws, so the default is put in here and reveal() can call
    // it unchecked.
    if (!m_openFolder) m_openFolder = [](const QUrl &folder) { return QDesktopServices::openUrl(folder); };
}

void DesktopFileRevealer::reveal(const QString &filePath)
{
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(absolute).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that has to be started first must not hold up the caller.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The handler holds its own copy of the opener and never touches this object, which may be
    // gone when the reply comes.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [openFolder = m_openFolder, folder](QDBusPendingCallWatcher *finished) {
                         if (QDBusPendingReply<>(*finished).isError()) openFolder(folder);
                         finished->deleteLater();
                     });
}
