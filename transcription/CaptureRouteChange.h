#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// How a capture goes from the streams it records to those its route asks for now (each named by the key
// of what it records): which it ends, which it opens, and whether its audio is interrupted, so that it
// reports a reconnection. A stream that records what the route still asks for, and still delivers, goes
// on untouched.
struct CaptureRouteChange {
    struct Recorded {
        QString key;
        bool delivering = false;
    };

    QList<qsizetype> close; // of the recorded streams
    QList<qsizetype> open;  // of the keys asked for
    bool interrupted = false;

    bool isNone() const { return close.isEmpty() && open.isEmpty(); }
    bool operator==(const CaptureRouteChange &) const = default;

    static CaptureRouteChange between(const QList<Recorded> &recorded, const QStringList &wanted);
};
