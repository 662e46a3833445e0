#pragma once

#include "platform/SecretStore.h"

#include <QMap>
#include <QPair>
#include <QPromise>
#include <QSet>

#include <memory>

// An in-memory secret store whose failures a test can switch on per service and account.
class FakeSecretStore final : public SecretStore {
public:
    using Key = QPair<QString, QString>;

    QMap<Key, QByteArray> items_;
    bool locked = false;
    bool missing = false; // no keyring answers: reads fail and unlocking cannot help
    QSet<Key> failWrites;
    QSet<Key> failRemoves;
    int unlockCalls = 0;
    // The user takes their time with the unlock prompt: unlock() waits until answerUnlock() is called.
    bool holdUnlock = false;

    Read read(const QString &service, const QString &account) override
    {
        if (locked || missing) return {ReadState::readFailed, {}};
        const auto it = items_.constFind({service, account});
        if (it == items_.constEnd()) return {ReadState::absent, {}};
        return {ReadState::present, *it};
    }

    Listing items(const QString &service) override
    {
        if (locked || missing) return {false, {}};
        Listing listing{true, {}};
        for (auto it = items_.constBegin(); it != items_.constEnd(); ++it)
            if (it.key().first == service) listing.items.append({it.key().second, it.value()});
        return listing;
    }

    bool write(const QString &service, const QString &account, const QByteArray &value) override
    {
        if (locked || missing || failWrites.contains({service, account})) return false;
        items_.insert({service, account}, value);
        return true;
    }

    bool remove(const QString &service, const QString &account) override
    {
        if (locked || missing || failRemoves.contains({service, account})) return false;
        items_.remove({service, account});
        return true;
    }

    QFuture<bool> unlock() override
    {
        ++unlockCalls;
        if (missing) return QtFuture::makeReadyFuture(false);
        if (!holdUnlock) {
            locked = false;
            return QtFuture::makeReadyFuture(true);
        }
        m_prompt = std::make_unique<QPromise<bool>>();
        m_prompt->start();
        return m_prompt->future();
    }
    bool unlockPending() const { return m_prompt != nullptr; }
    // The user's answer to the prompt that waits: unlocked, or dismissed.
    void answerUnlock(bool unlocks)
    {
        if (!m_prompt) return;
        if (unlocks) locked = false;
        m_prompt->addResult(unlocks);
        m_prompt->finish();
        m_prompt.reset();
    }

    Availability availability() override
    {
        if (missing) return Availability::missing;
        return locked ? Availability::locked : Availability::open;
    }

private:
    std::unique_ptr<QPromise<bool>> m_prompt;
};
