/*
 * Matches the audio server's playing streams against descriptions of meeting applications.
 * playingApplication picks an application that is playing, and applicationStreams collects its
 * streams; both rely on matches, so they agree on what belongs to an application.
 */
#include "transcription/MeetingApplication.h"

#include <algorithm>

bool MeetingApplication::matches(const PulseSinkInput &input) const
{
    // One hit is enough, tried in the order process id, executable, announced name. An id of 0
    // means none is known, and an empty name matches nothing.
    if (processId > 0 && input.processId == processId) return true;
    if (!input.binary.isEmpty() && binaries.contains(input.binary, Qt::CaseInsensitive)) return true;
    return !input.applicationName.isEmpty() && applicationNames.contains(input.applicationName, Qt::CaseInsensitive);
}

QList<MeetingApplication> MeetingApplication::watched()
{
    // Process ids stay 0 here, so these entries are found by name alone.
    return {
        {QStringLiteral("Zoom"),
         0,
         {QStringLiteral("zoom"), QStringLiteral("ZoomLauncher")},
         {QStringLiteral("ZOOM VoiceEngine"), QStringLiteral("zoom")}},
        {QStringLiteral("Microsoft Teams"),
         0,
         {QStringLiteral("teams"), QStringLiteral("teams-for-linux")},
         {QStringLiteral("Microsoft Teams"), QStringLiteral("teams-for-linux")}},
        {QStringLiteral("Webex"),
         0,
         {QStringLiteral("webex"), QStringLiteral("CiscoCollabHost")},
         {QStringLiteral("Webex")}},
    };
}

std::optional<MeetingApplication> playingApplication(const QList<PulseSinkInput> &inputs,
                                                     const QList<MeetingApplication> &applications)
{
    // The order of `applications` decides between several that play at once, not the order of the
    // streams.
    for (const MeetingApplication &application : applications)
        if (std::ranges::any_of(inputs, [&](const PulseSinkInput &input) { return application.matches(input); }))
            return application;
    return std::nullopt;
}

QList<PulseSinkInput> applicationStreams(const QList<PulseSinkInput> &inputs, const MeetingApplication &application)
{
    QList<PulseSinkInput> streams;
    for (const PulseSinkInput &input : inputs)
        if (application.matches(input)) streams.append(input);
    return streams;
}
