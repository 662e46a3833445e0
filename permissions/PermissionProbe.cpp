/*
 * Collects two facts in turn: first whether the sound server names a monitor for the default
 * output, then how the screen can be grabbed. The libpulse queries block, so they run on a pool
 * thread under a hard time limit, while the portal is asked by an asynchronous D-Bus call with a
 * limit of its own. With both limits used up, an answer takes about 3000 + 2000 ms. Every path
 * ends in an enum value, so a failure reaches the caller as a fact and not as an error.
 */
#include "permissions/PermissionProbe.h"

#include "assist/HardTimeout.h"
#include "screen/ScreenCaptureService.h"
#include "support/PoolJob.h"
#include "transcription/PulseConnection.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>

#include <QCoroFuture>
#include <QCoroSignal>

using PermissionsHelper::AudioCapture;
using PermissionsHelper::ScreenGrab;

namespace {

// On a worker thread: the blocking libpulse queries.
AudioCapture askAudioServer()
{
    // An empty optional at any step means the query itself failed and counts as an unreachable
    // server. The monitor answer has three further levels: an empty inner optional is reported as
    // no default output, an empty name as a sink without a monitor, and only a non-empty name as
    // available.
    auto connection = PulseConnection::open();
    if (!connection) return AudioCapture::serverUnreachable;
    const auto sink = (*connection)->defaultSinkName();
    if (!sink) return AudioCapture::serverUnreachable;
    if (sink->isEmpty()) return AudioCapture::noDefaultOutput;
    const auto monitor = (*connection)->monitorOfSink(*sink);
    if (!monitor) return AudioCapture::serverUnreachable;
    if (!*monitor) return AudioCapture::noDefaultOutput;
    if ((*monitor)->isEmpty()) return AudioCapture::noMonitor;
    return AudioCapture::available;
}

} // namespace

SystemPermissionProbe::SystemPermissionProbe(Clock &clock)
    : m_clock(clock)
    , m_pool(new QThreadPool)
{
    // A hung server keeps one thread; later probes still get the other.
    m_pool->setMaxThreadCount(2);
}

SystemPermissionProbe::~SystemPermissionProbe()
{
    m_pool->clear();
    // Waiting for a thread stuck in the audio server would hang the quit.
    if (m_pool->waitForDone(int(audioTimeoutMs))) delete m_pool;
}

ScreenGrab SystemPermissionProbe::sessionScreenGrab(const QString &platformName, const QString &sessionType)
{
    return ScreenCaptureService::unavailability(platformName, sessionType) ? ScreenGrab::unknown : ScreenGrab::x11;
}

QCoro::Task<PermissionFacts> SystemPermissionProbe::collect()
{
    PermissionFacts facts;
    QCoro::Task<AudioCapture> audioAnswer = audio();
    facts.audio = co_await audioAnswer;
    // Nothing of the probe after an await: it may have gone while the audio server answered.
    QCoro::Task<ScreenGrab> screenAnswer = screen();
    facts.screen = co_await screenAnswer;
    co_return facts;
}

QCoro::Task<AudioCapture> SystemPermissionProbe::audio()
{
    QThreadPool *pool = m_pool;
    const HardTimeoutOperation<AudioCapture> ask = [pool](CancelToken) -> QCoro::Task<AudioCapture> {
        QFuture<AudioCapture> answer = runInPool(*pool, askAudioServer);
        co_return co_await answer;
    };
    // No value within 3000 ms becomes serverUnreachable, the same answer as a refused connection.
    const auto result = co_await withHardTimeout<AudioCapture>(m_clock, audioTimeoutMs, ask);
    co_return result.value.value_or(AudioCapture::serverUnreachable);
}

QCoro::Task<ScreenGrab> SystemPermissionProbe::screen()
{
    const ScreenGrab session =
        sessionScreenGrab(QGuiApplication::platformName(), qEnvironmentVariable("XDG_SESSION_TYPE"));
    if (session == ScreenGrab::x11) co_return session;
    // Wayland: a grab is possible when the desktop portal offers its Screenshot interface.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    ask << QStringLiteral("org.freedesktop.portal.Screenshot") << QStringLiteral("version");
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(ask, portalTimeoutMs));
    // A call that has already ended, for example because it failed at once, needs no wait.
    if (!watcher->isFinished()) co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    // Only the presence of a reply counts; the version number in it is not read. An error, which
    // includes a timeout after 2000 ms, means no portal.
    const bool offered = !watcher->isError();
    watcher->deleteLater();
    co_return offered ? ScreenGrab::portal : ScreenGrab::unavailable;
}
