#pragma once

#include <QByteArray>
#include <QList>

// Plain prose of about `bytes` bytes of UTF-8 for import tests: paragraphs of a few sentences apart by blank
// lines, words with accented letters and dashes, and now and then a term the speech vocabulary picks up
// ("PostgreSQL"). The same bytes every time; it ends on a whole character and a full stop.
inline QByteArray proseText(qsizetype bytes)
{
    static const QList<QByteArray> words = {
        "queue",      "r\xC3\xA9sum\xC3\xA9", "cache",   "na\xC3\xAFve", "shard",   "replica",
        "index",      "caf\xC3\xA9",          "latency", "\xE2\x80\x94", "backlog", "PostgreSQL",
        "throughput", "K\xC3\xB6nig",         "lease",   "snapshot"};
    QByteArray text;
    text.reserve(bytes + 256);
    quint32 state = 70;
    const auto next = [&state](quint32 range) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    while (text.size() < bytes) {
        for (quint32 sentences = 2 + next(5); sentences > 0; --sentences) {
            for (quint32 n = 6 + next(12); n > 0; --n)
                text += words.at(next(quint32(words.size()))) + (n == 1 ? ". " : " ");
        }
        text += "\n\n";
    }
    return text;
}
