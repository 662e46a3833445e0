/*
 * Gets a built-in sound to a player program that needs a file path. play asks soundFile for the
 * path, which checks the cached copy against the built-in bytes on each call and replaces it when
 * they differ, then launches the program on it. Failures come back as user text, and nullopt means
 * the player was launched.
 */
#include "interview/PaplayTestSound.h"

#include "support/PrivateFiles.h"
#include "support/RegularFile.h"

#include <QFile>
#include <QProcess>

#include <expected>

namespace {

// The chime as a file, written again only when it is missing or differs from the built-in one.
std::expected<QString, QString> soundFile(const QString &folder)
{
    const QString failed = QStringLiteral("The test sound could not be prepared.");
    QFile resource(QString::fromLatin1(PaplayTestSound::soundResource));
    if (!resource.open(QIODevice::ReadOnly)) return std::unexpected(failed);
    const QByteArray sound = resource.readAll();
    const QString path = folder + QStringLiteral("/readiness-tone.wav");
    // Comparing the whole content, not just existence, also replaces a damaged copy or one from
    // another build.
    if (RegularFile::read(path) == sound) return path;
    if (!PrivateFiles::makeFolder(folder)) return std::unexpected(failed);
    if (const auto written = PrivateFiles::replace(path, sound); !written)
        return std::unexpected(failed + QLatin1Char(' ') + written.error());
    return path;
}

} // namespace

PaplayTestSound::PaplayTestSound(QString cacheFolder, QString program)
    : m_cacheFolder(std::move(cacheFolder))
    , m_program(std::move(program))
{
}

std::optional<QString> PaplayTestSound::play()
{
    const auto path = soundFile(m_cacheFolder);
    if (!path) return path.error();
    QProcess player;
    player.setProgram(m_program);
    player.setArguments({*path});
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the player outlives this local QProcess; success says only that it started.
    if (!player.startDetached())
        return QStringLiteral("The test sound could not be played: %1").arg(player.errorString());
    return std::nullopt;
}
