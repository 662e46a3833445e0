/*
 * Saves one long settings text per version and finds the version again from the number inside it.
 * Stores builds the settings store and what it depends on over a defaults.json in the given
 * folder, with a secret store that holds nothing. The child keeps one such set for all its saves,
 * while the parent builds a new one to read the file back.
 */
#include "SettingsWriteSubject.h"

#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "settings/APIKeysStorage.h"
#include "settings/KeychainStorage.h"
#include "settings/SettingsStore.h"

namespace {

// The harness keeps no secrets: every item reads as absent.
class NoSecrets final : public SecretStore {
public:
    Read read(const QString &, const QString &) override { return {ReadState::absent, {}}; }
    Listing items(const QString &) override { return {true, {}}; }
    bool write(const QString &, const QString &, const QByteArray &) override { return true; }
    bool remove(const QString &, const QString &) override { return true; }
    QFuture<bool> unlock() override { return QtFuture::makeReadyFuture(true); }
    Availability availability() override { return Availability::open; }
};

QString preferences(qint64 n)
{
    // Version 3 is "Save 3 " followed by 4000 times the letter d.
    return QStringLiteral("Save %1 ").arg(n) + QString(4000, QChar(u'a' + int(n % 26)));
}

} // namespace

struct SettingsWriteSubject::Stores {
    explicit Stores(const QString &folder)
        : defaults(folder + QStringLiteral("/defaults.json"))
        , keychain(secrets, defaults)
        , apiKeys(keychain, defaults)
        , settings(defaults, apiKeys)
    {
    }

    CrashSubject::Reading version() const
    {
        // Nothing saved yet has to be told apart from a damaged text, whose number would also
        // parse as 0 but is a fault.
        if (!defaults.contains(QStringLiteral("answerPreferences"))) return {0, {}};
        const QString text = settings.answerPreferences();
        // "Save 12 mmm…" yields 12, and a text without a number there yields 0. The whole text is
        // then compared, so one cut short after its number is caught too.
        const qint64 n = text.section(QLatin1Char(' '), 1, 1).toLongLong();
        if (n <= 0 || text != preferences(n))
            return {n, QStringLiteral("the answer preferences read \"%1…\"").arg(text.left(40))};
        return {n, {}};
    }

    // Members are constructed in this order, and each takes ones above it, so the order must stay.
    NoSecrets secrets;
    UserDefaults defaults;
    KeychainStorage keychain;
    APIKeysStorage apiKeys;
    SettingsStore settings;
};

// Constructor and destructor are defined here, below Stores, because destroying the owned object
// needs its complete type.
SettingsWriteSubject::SettingsWriteSubject() = default;
SettingsWriteSubject::~SettingsWriteSubject() = default;

CrashSubject::Reading SettingsWriteSubject::open(const QString &folder)
{
    m_stores = std::make_unique<Stores>(folder);
    return m_stores->version();
}

bool SettingsWriteSubject::save(qint64 sequence)
{
    m_stores->settings.setAnswerPreferences(preferences(sequence));
    // The result is asked of the defaults, since the setter's call reports none here.
    return m_stores->defaults.lastWriteSucceeded();
}

CrashSubject::Reading SettingsWriteSubject::read(const QString &folder)
{
    const Stores stores(folder);
    return stores.version();
}
