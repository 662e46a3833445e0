#pragma once

#include "platform/SecretStore.h"

// SecretStore over the freedesktop Secret Service (gnome-keyring, KWallet's bridge) through libsecret.
// Items live in the default collection with the attributes "service" and "account".
class LibsecretStore final : public SecretStore {
public:
    Read read(const QString &service, const QString &account) override;
    Listing items(const QString &service) override;
    bool write(const QString &service, const QString &account, const QByteArray &value) override;
    bool remove(const QString &service, const QString &account) override;
    QFuture<bool> unlock() override;
    Availability availability() override;
};
