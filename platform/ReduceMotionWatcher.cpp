/*
 * Follows two desktop settings over D-Bus, one for reduced motion and one for GNOME's animations,
 * and merges them into a single flag. The constructor subscribes to changes and then reads both
 * values asynchronously; either way the values land in m_appearance and m_gnome, and update()
 * derives the flag from them. The first watcher constructed becomes the shared one, which create()
 * hands to QML.
 */
#include "platform/ReduceMotionWatcher.h"

#include "support/Logging.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace {

// Not owned here: it points to the first live watcher, and that watcher's destructor clears it.
ReduceMotionWatcher *sharedWatcher = nullptr;

// Keeps an absent key apart from a stored value, so readAll() leaves a setting empty when the
// desktop does not have it.
std::optional<QVariant> entry(const QMap<QString, QVariantMap> &all, const QString &space, const QString &key)
{
    const auto found = all.constFind(space);
    if (found == all.constEnd() || !found->contains(key)) return std::nullopt;
    return found->value(key);
}

} // namespace

ReduceMotionWatcher::ReduceMotionWatcher(QDBusConnection bus, QObject *parent, const QString &service)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_service(service)
{
    if (!sharedWatcher) sharedWatcher = this;
    if (!m_bus.isConnected()) return;
    // Subscribed before the read is sent, so a change made in between is not lost.
    m_bus.connect(m_service, objectPath, settingsInterface, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
                  this, SLOT(settingChanged(QDBusMessage)));
    readAll();
}

ReduceMotionWatcher::~ReduceMotionWatcher()
{
    if (sharedWatcher == this) sharedWatcher = nullptr;
}

ReduceMotionWatcher *ReduceMotionWatcher::shared()
{
    return sharedWatcher;
}

ReduceMotionWatcher *ReduceMotionWatcher::create(QQmlEngine *engine, QJSEngine *)
{
    if (!sharedWatcher) {
        // That engine's own: it goes with the engine and never stands in for the app's.
        auto *own = new ReduceMotionWatcher(QDBusConnection::sessionBus(), engine);
        // The constructor has just registered this instance as the shared one; that is undone so
        // that a later watcher can take the place.
        sharedWatcher = nullptr;
        return own;
    }
    // QML would otherwise take ownership of the object returned here and delete it along with the
    // engine.
    QJSEngine::setObjectOwnership(sharedWatcher, QJSEngine::CppOwnership);
    return sharedWatcher;
}

bool ReduceMotionWatcher::reduces(const std::optional<QVariant> &appearanceReducedMotion,
                                  const std::optional<QVariant> &gnomeEnableAnimations)
{
    // The type is checked because QVariant would also convert a string such as "1" to a number.
    const auto isNumber = [](const QVariant &value) {
        return value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::Int;
    };
    const bool appearanceReduces =
        appearanceReducedMotion && isNumber(*appearanceReducedMotion) && appearanceReducedMotion->toUInt() == 1;
    const bool animationsOff =
        gnomeEnableAnimations && gnomeEnableAnimations->typeId() == QMetaType::Bool && !gnomeEnableAnimations->toBool();
    // Either setting is enough: 0 with animations switched off still reduces motion, and so does 1
    // with animations on. A value that is absent or of an unexpected type asks for nothing, so two
    // absent ones give false.
    return appearanceReduces || animationsOff;
}

void ReduceMotionWatcher::readAll()
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_service, objectPath, settingsInterface, QStringLiteral("ReadAll"));
    call << QStringList{appearanceNamespace, gnomeNamespace};
    // Asked without starting a portal that is not running: start-up does not wait for one.
    call.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Set on a failed read too: it means that the read is over, not that it brought values.
        m_hasRead = true;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            QMap<QString, QVariantMap> all;
            // The reply is a map of maps, which QtDBus leaves marshalled; it has to be streamed
            // out into a matching type.
            reply.arguments().constFirst().value<QDBusArgument>() >> all;
            // A change that arrived while the read was on its way is newer than the read.
            if (!m_appearance) m_appearance = entry(all, appearanceNamespace, appearanceKey);
            if (!m_gnome) m_gnome = entry(all, gnomeNamespace, gnomeKey);
        } else {
            qCDebug(lcApp) << "no desktop settings portal answers; animations stay on:" << reply.errorMessage();
        }
        update();
    });
}

void ReduceMotionWatcher::settingChanged(const QDBusMessage &change)
{
    const QList<QVariant> arguments = change.arguments();
    const QString space = arguments.value(0).toString();
    const QString key = arguments.value(1).toString();
    // The setting comes wrapped in a D-Bus variant. If the message is too short, the result is an
    // invalid QVariant, which reduces() counts as no wish.
    const QVariant value = arguments.value(2).value<QDBusVariant>().variant();
    if (space == appearanceNamespace && key == appearanceKey)
        m_appearance = value;
    else if (space == gnomeNamespace && key == gnomeKey)
        m_gnome = value;
    else
        return;
    update();
}

void ReduceMotionWatcher::update()
{
    const bool reduce = reduces(m_appearance, m_gnome);
    // Only a change of the merged flag is announced: with GNOME's animations already off, reduced
    // motion going from 0 to 1 emits nothing.
    if (reduce == m_reduceMotion) return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}
