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

// The stream to follow among `inputs`: the one followed so far while it still matches, else the newest
// stream of the first application in `applications` that has one.
std::optional<PulseSinkInput> meetingStream(const QList<PulseSinkInput> &inputs,
                                            const QList<MeetingApplication> &applications,
                                            quint32 followedIndex = PA_INVALID_INDEX);
