/*
 * Reduces Qt's reachability levels to one online flag, used for the direct question and the change
 * signal alike.
 */
#include "platform/NetworkReachability.h"

#include <QNetworkInformation>

namespace {
bool reachable(QNetworkInformation::Reachability reachability)
{
    // Local and Site count as offline; Unknown counts as online, so a backend that cannot tell
    // does not hold the app back.
    return reachability == QNetworkInformation::Reachability::Online ||
           reachability == QNetworkInformation::Reachability::Unknown;
}
} // namespace

SystemNetworkReachability::SystemNetworkReachability(QObject *parent)
    : NetworkReachability(parent)
{
    // Without a backend instance() is null, so nothing is connected.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) { emit onlineChanged(reachable(reachability)); });
}

bool SystemNetworkReachability::isOnline() const
{
    const QNetworkInformation *information = QNetworkInformation::instance();
    return !information || reachable(information->reachability());
}
