#pragma once

#include "platform/ReduceMotionWatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>

// The desktop settings portal on a bus connection of its own, under a bus name of this test process (so
// tests running at once never meet), answering ReadAll with the settings the test gives it and announcing
// each change as the portal does. Give `service` to the watcher under test.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    using Settings = QMap<QString, QVariantMap>;

    const QString service =
        QStringLiteral("com.quillet.test.SettingsPortal.p%1").arg(QCoreApplication::applicationPid());
    Settings settings;
    int reads = 0;

    FakeSettingsPortal()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {
        qDBusRegisterMetaType<Settings>();
    }
    ~FakeSettingsPortal() override
    {
        m_bus.unregisterService(service);
        QDBusConnection::disconnectFromBus(connectionName());
    }
    bool publish()
    {
        return m_bus.registerObject(ReduceMotionWatcher::objectPath, this, QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(service);
    }
    // A portal whose desktop asks for less motion, the way GNOME says it.
    void animationsOff() { settings[ReduceMotionWatcher::gnomeNamespace][ReduceMotionWatcher::gnomeKey] = false; }
    void change(const QString &space, const QString &key, const QVariant &value)
    {
        settings[space][key] = value;
        QDBusMessage signal = QDBusMessage::createSignal(ReduceMotionWatcher::objectPath,
                                                         ReduceMotionWatcher::settingsInterface, "SettingChanged");
        signal << space << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public slots:
    Settings ReadAll(const QStringList &namespaces)
    {
        ++reads;
        Settings asked;
        for (const QString &space : namespaces)
            if (settings.contains(space)) asked.insert(space, settings.value(space));
        return asked;
    }

private:
    static QString connectionName() { return QStringLiteral("fake-settings-portal"); }
    QDBusConnection m_bus;
};
