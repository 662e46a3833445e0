/*
 * Keeps each delivering stream whose key is still wanted, lists the others for closing by index,
 * and lists wanted keys without a kept stream for opening.
 */
#include "transcription/CaptureRouteChange.h"

CaptureRouteChange CaptureRouteChange::between(const QList<Recorded> &recorded, const QStringList &wanted)
{
    CaptureRouteChange change;
    QStringList kept;
    for (qsizetype i = 0; i < recorded.size(); ++i) {
        const Recorded &stream = recorded[i];
        // A second stream with a kept key is closed.
        if (stream.delivering && wanted.contains(stream.key) && !kept.contains(stream.key))
            kept.append(stream.key);
        else
            change.close.append(i);
    }
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (!kept.contains(wanted[i])) change.open.append(i);
    change.interrupted = kept.isEmpty();
    return change;
}
