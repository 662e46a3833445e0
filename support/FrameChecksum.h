#pragma once

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QtEndian>

// A short checksum of one speech frame. The app's frame log and the cloud stand-in's frame ledger both
// use it, so that what was sent can be matched with what arrived.
inline quint32 frameChecksum(QByteArrayView frame)
{
    const QByteArray digest = QCryptographicHash::hash(frame, QCryptographicHash::Md5);
    return qFromBigEndian<quint32>(digest.constData());
}
