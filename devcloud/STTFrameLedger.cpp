/*
 * Keeps a checksum for each received frame, per connection and in order of arrival, and compares
 * them with what a client says it sent. compare() walks through all connections as one stream,
 * with a single position in the sent list, so a client that reconnects is expected to go on where
 * it stopped.
 */
#include "devcloud/STTFrameLedger.h"

#include "support/FrameChecksum.h"

#include <QJsonArray>

namespace devcloud {

namespace {

// How far apart a duplicate or the frame after a gap may be from where the stream stands. Frames of pure
// silence share a checksum, so the search stays near the current place.
constexpr qsizetype window = 256;

} // namespace

QJsonObject STTFrameLedger::Comparison::toJson() const
{
    QJsonArray at;
    for (qsizetype seq : lostAt)
        at.append(qint64(seq));
    return {{"sent", qint64(sent)}, {"received", qint64(received)},     {"matched", qint64(matched)},
            {"lost", qint64(lost)}, {"duplicated", qint64(duplicated)}, {"unexpected", qint64(unexpected)},
            {"lost_at", at}};
}

qsizetype STTFrameLedger::openConnection()
{
    m_connections.append(QList<quint32>());
    return m_connections.size() - 1;
}

void STTFrameLedger::record(qsizetype connection, QByteArrayView frame)
{
    // An index the ledger does not hold, such as one from before clear(), is ignored.
    if (connection < 0 || connection >= m_connections.size()) return;
    m_connections[connection].append(frameChecksum(frame));
}

qsizetype STTFrameLedger::frameCount() const
{
    qsizetype count = 0;
    for (const QList<quint32> &frames : m_connections)
        count += frames.size();
    return count;
}

STTFrameLedger::Comparison STTFrameLedger::compare(const QList<quint32> &sent) const
{
    Comparison result;
    result.sent = sent.size();
    const auto markLost = [&](qsizetype from, qsizetype to) {
        for (qsizetype seq = from; seq < to; ++seq) {
            ++result.lost;
            // The count goes on past 100; only the list of positions stops there.
            if (result.lostAt.size() < 100) result.lostAt.append(seq);
        }
    };
    qsizetype next = 0; // the sent frame expected next
    for (const QList<quint32> &frames : m_connections) {
        for (const quint32 checksum : frames) {
            ++result.received;
            // Sent A B C D, received A C C X: A matches; C is found ahead, so B is lost and C
            // matches; the second C is a duplicate; X is unexpected; D is lost at the end. That
            // makes 2 matched, 2 lost, 1 duplicated, 1 unexpected.
            if (next < sent.size() && sent.at(next) == checksum) {
                ++result.matched;
                ++next;
                continue;
            }
            const qsizetype earliest = std::max<qsizetype>(0, next - window);
            // Looks back before looking ahead: a checksum found on both sides counts as a
            // duplicate and does not move the position.
            if (std::find(sent.begin() + earliest, sent.begin() + next, checksum) != sent.begin() + next) {
                ++result.duplicated;
                continue;
            }
            // Cut off at the end of the list. With next at 10 in a long list, positions 10 to 265
            // are searched.
            const qsizetype latest = std::min(sent.size(), next + window);
            const auto ahead = std::find(sent.begin() + next, sent.begin() + latest, checksum);
            if (ahead == sent.begin() + latest) {
                ++result.unexpected;
                continue;
            }
            const qsizetype found = ahead - sent.begin();
            markLost(next, found);
            ++result.matched;
            // Each position below next is now either matched or lost, so at the end these two add
            // up to sent, while matched, duplicated and unexpected add up to received.
            next = found + 1;
        }
    }
    markLost(next, sent.size());
    return result;
}

QJsonObject STTFrameLedger::toJson() const
{
    QJsonArray connections;
    for (const QList<quint32> &frames : m_connections) {
        QJsonArray checksums;
        for (const quint32 checksum : frames)
            checksums.append(qint64(checksum));
        connections.append(QJsonObject{{"frames", qint64(frames.size())}, {"checksums", checksums}});
    }
    return {{"connections", connections}, {"total_frames", qint64(frameCount())}};
}

} // namespace devcloud
