#include "transcription/MeetingApplication.h"

#include <algorithm>

bool MeetingApplication::matches(const PulseSinkInput &input) const
{
    if (processId > 0 && input.processId == processId) return true;
    if (!input.binary.isEmpty() && binaries.contains(input.binary, Qt::CaseInsensitive)) return true;
    return !input.applicationName.isEmpty() && applicationNames.contains(input.applicationName, Qt::CaseInsensitive);
}

QList<MeetingApplication> MeetingApplication::watched()
{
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

std::optional<PulseSinkInput> meetingStream(const QList<PulseSinkInput> &inputs,
                                            const QList<MeetingApplication> &applications, quint32 followedIndex)
{
    const auto matchesAny = [&](const PulseSinkInput &input) {
        return std::ranges::any_of(applications, [&](const MeetingApplication &a) { return a.matches(input); });
    };
    for (const PulseSinkInput &input : inputs)
        if (input.index == followedIndex && matchesAny(input)) return input;
    for (const MeetingApplication &application : applications) {
        std::optional<PulseSinkInput> newest;
        for (const PulseSinkInput &input : inputs)
            if (application.matches(input) && (!newest || input.index > newest->index)) newest = input;
        if (newest) return newest;
    }
    return std::nullopt;
}
