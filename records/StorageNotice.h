#pragma once

#include <QList>
#include <QString>

// A storage problem as the user is told it. Beside the "Recover storage" button the notice says when to press
// it; everywhere else it is told without that step, which would send the user to a button that is not there.
struct StorageNotice {
    QString withRecovery;
    QString withoutRecovery;
    // The file the notice is about, in full, for the user to copy: the texts name it briefly.
    QString file;

    StorageNotice() = default;
    // Most notices name no button and read the same everywhere.
    StorageNotice(const QString &text)
        : withRecovery(text)
        , withoutRecovery(text)
    {
    }
    StorageNotice(QString with, QString without, QString file = {})
        : withRecovery(std::move(with))
        , withoutRecovery(std::move(without))
        , file(std::move(file))
    {
    }

    bool isEmpty() const { return withRecovery.isEmpty(); }
    // The notices one after the other, apart by a space; empty ones left out. The file is the first one named, or
    // a later one inside it when the first is a folder.
    static StorageNotice joined(const QList<StorageNotice> &notices);
    bool operator==(const StorageNotice &) const = default;
};

StorageNotice operator+(const QString &prefix, const StorageNotice &notice);
