#include "settings/KeychainStorage.h"

#include "platform/SecretStore.h"
#include "support/Logging.h"

#include <array>
#include <utility>

namespace {

const std::array<std::pair<QString, QString>, 2> &preRebrandServices()
{
    static const std::array<std::pair<QString, QString>, 2> pairs = {{
        {QStringLiteral("com.tarvole.app.session.v2"), KeychainStorage::sessionService},
        {QStringLiteral("com.tarvole.app.secrets.v2"), KeychainStorage::secretsService},
    }};
    return pairs;
}

} // namespace

KeychainStorage::KeychainStorage(SecretStore &store)
    : m_store(store)
{
}

void KeychainStorage::migrateRebrandedServices()
{
    for (const auto &[oldService, newService] : preRebrandServices()) {
        const SecretStore::Listing listing = m_store.items(oldService);
        if (!listing.ok) {
            qCInfo(lcKeychain) << "rebrand keychain scan of old service failed";
            continue;
        }
        bool anyWriteFailed = false;
        for (const SecretStore::Item &item : listing.items) {
            if (item.account.isEmpty() || item.value.isEmpty()) continue;
            const SecretStore::Read current = m_store.read(newService, item.account);
            if (current.state == SecretStore::ReadState::readFailed) {
                anyWriteFailed = true; // cannot tell whether the current service holds it: leave it
                continue;
            }
            if (current.state == SecretStore::ReadState::absent &&
                !m_store.write(newService, item.account, item.value)) {
                anyWriteFailed = true;
                continue;
            }
            m_store.remove(oldService, item.account);
        }
        if (anyWriteFailed) qCCritical(lcKeychain) << "rebrand keychain migration left items under the old service";
    }
}
