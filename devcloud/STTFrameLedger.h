#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>

namespace devcloud {

// What the speech-to-text stream received: per connection, the checksum of each frame in the order it
// arrived (its sequence number within the connection is its index). compare() lines the whole stream up
// against the list of checksums a client says it sent, in its own order, and counts the frames that never
// arrived (gaps), arrived twice (duplicates) or were never sent.
class STTFrameLedger {
public:
    struct Comparison {
        qsizetype sent = 0;
        qsizetype received = 0;
        qsizetype matched = 0;
        qsizetype lost = 0;       // sent, never received
        qsizetype duplicated = 0; // received again after it had arrived
        qsizetype unexpected = 0; // received, never sent
        QList<qsizetype> lostAt;  // sender's sequence numbers of the lost frames, the first 100

        QJsonObject toJson() const;
    };

    qsizetype openConnection(); // the new connection's index
    void record(qsizetype connection, QByteArrayView frame);
    qsizetype connectionCount() const { return m_connections.size(); }
    qsizetype frameCount() const;
    QList<quint32> checksums(qsizetype connection) const { return m_connections.value(connection); }
    Comparison compare(const QList<quint32> &sent) const;
    void clear() { m_connections.clear(); }
    QJsonObject toJson() const;

private:
    QList<QList<quint32>> m_connections;
};

} // namespace devcloud
