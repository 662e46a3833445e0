#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>

// The system's secret store, one item per (service, account). Reads and writes never unlock the store
// and never prompt; a locked or unreachable store reads as readFailed, never as absent.
class SecretStore {
public:
    enum class ReadState { present, readFailed, absent };
    struct Read {
        ReadState state = ReadState::absent;
        QByteArray value;
    };
    struct Item {
        QString account;
        QByteArray value;
    };
    // Whether a keyring answers at all, and whether its default collection is unlocked.
    enum class Availability { open, locked, missing };
    struct Listing {
        bool ok = false; // false: the store could not be searched (locked or unreachable)
        QList<Item> items;
    };

    virtual ~SecretStore() = default;

    virtual Read read(const QString &service, const QString &account) = 0;
    virtual Listing items(const QString &service) = 0;
    virtual bool write(const QString &service, const QString &account, const QByteArray &value) = 0;
    // True when the item is gone afterwards (also when there was none).
    virtual bool remove(const QString &service, const QString &account) = 0;
    // The one call that may show the system's unlock prompt. It waits for the user off the caller's thread:
    // the future gives true once the store is unlocked, false when it stayed locked or cannot be reached.
    virtual QFuture<bool> unlock() = 0;
    // Never unlocks, never prompts.
    virtual Availability availability() = 0;
};
