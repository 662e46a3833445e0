#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class UpdateController;

// Whether a manual update check may start now: a mirror of the updater's own flag. Without an updater
// the check stays unavailable.
class CheckForUpdatesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the account page")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    // `prepareForManualCheck` runs right before a check the user started (the overlay steps down so the
    // update prompt can come to the front).
    CheckForUpdatesViewModel(UpdateController *updater, std::function<void()> prepareForManualCheck,
                             QObject *parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheck; }
    Q_INVOKABLE void checkForUpdates();

signals:
    void canCheckForUpdatesChanged();

private:
    void mirror();

    QPointer<UpdateController> m_updater;
    std::function<void()> m_prepare;
    bool m_canCheck = false;
};
