#pragma once

#include "transcription/PulseConnection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How a meeting application shows up among the audio server's playing streams: by process id, by
// executable name or by the application name the stream announces. Names compare without case.
struct MeetingApplication {
    QString displayName;
    qint64 processId = 0;
    QStringList binaries;
    QStringList applicationNames;

    bool matches(const PulseSinkInput &input) const;

    // The desktop meeting clients that run on Linux, by the names their audio streams carry.
    static QList<MeetingApplication> watched();
};

// The first application in `applications` that has a stream among `inputs`.
std::optional<MeetingApplication> playingApplication(const QList<PulseSinkInput> &inputs,
                                                     const QList<MeetingApplication> &applications);

// Every stream of the application among `inputs`, in the order listed: a meeting client may play several
// at once (a ring tone, the call, a shared screen's sound).
QList<PulseSinkInput> applicationStreams(const QList<PulseSinkInput> &inputs, const MeetingApplication &application);
