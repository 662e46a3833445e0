#pragma once

#include <QObject>

// Whether the network can be used, and when that changes.
class NetworkReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isOnline() const = 0;
signals:
    void onlineChanged(bool online);
};

// Over QNetworkInformation; without a backend the network counts as reachable.
class SystemNetworkReachability final : public NetworkReachability {
    Q_OBJECT
public:
    explicit SystemNetworkReachability(QObject *parent = nullptr);
    bool isOnline() const override;
};
