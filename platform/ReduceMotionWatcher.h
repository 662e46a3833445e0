#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

// Whether the desktop asks for less motion, read from the desktop settings portal
// (org.freedesktop.portal.Settings) at start and followed through its SettingChanged signal. Two keys
// count: the portal's own appearance key and GNOME's animation switch; either one asking for less motion
// is enough. Without a portal (or before it answers) nothing is reduced. Views bind `reduceMotion` to
// switch their state-change animations off.
class ReduceMotionWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString appearanceKey = QStringLiteral("reduced-motion");
    static inline const QString gnomeNamespace = QStringLiteral("org.gnome.desktop.interface");
    static inline const QString gnomeKey = QStringLiteral("enable-animations");

    // The first watcher made is the one QML sees; the app makes it at launch over the session bus. `service` is
    // the portal's bus name (a test's own portal has another).
    explicit ReduceMotionWatcher(QDBusConnection bus, QObject *parent = nullptr, const QString &service = serviceName);
    ~ReduceMotionWatcher() override;

    static ReduceMotionWatcher *shared();
    // QML gets the shared watcher, or one of its own on the session bus where the app made none.
    static ReduceMotionWatcher *create(QQmlEngine *engine, QJSEngine *);

    // The rule: appearance 1 ("reduced motion") or GNOME's animations off reduce; unknown values and
    // missing keys do not.
    static bool reduces(const std::optional<QVariant> &appearanceReducedMotion,
                        const std::optional<QVariant> &gnomeEnableAnimations);

    bool reduceMotion() const { return m_reduceMotion; }
    // True once the portal answered the first read (with or without the keys).
    bool hasRead() const { return m_hasRead; }

signals:
    void reduceMotionChanged();

private slots:
    void settingChanged(const QDBusMessage &change); // (namespace, key, value)

private:
    void readAll();
    void update();

    QDBusConnection m_bus;
    QString m_service;
    std::optional<QVariant> m_appearance;
    std::optional<QVariant> m_gnome;
    bool m_reduceMotion = false;
    bool m_hasRead = false;
};
