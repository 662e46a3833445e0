/*
 * Decides which banner the assistant panel shows, whether its slot is open, and whether the status
 * footer and the interview notice appear. Both banner questions go through firstBanner, so they
 * share one precedence list and differ in a single flag. The texts returned by said travel back in
 * through the saidElsewhere inputs, where saidIn drops lines that a visible element already
 * carries. The functions keep no state between calls.
 */
#include "chat/StatusBanner.h"

#include "support/Text.h"

namespace StatusBannerRules {

QString meetingIssueText(StatusBannerInputs::MeetingIssue issue)
{
    // There is no default label, so a compiler with switch warnings on can point out a newly added
    // issue that has no text here.
    switch (issue) {
    case StatusBannerInputs::MeetingIssue::screenRecordingDenied:
        return QStringLiteral("Quillet cannot record the meeting’s audio: the sound server offers no monitor of the "
                              "output. Check the sound settings, then press Retry.");
    case StatusBannerInputs::MeetingIssue::none:
        break;
    }
    return {};
}

QStringList said(const StatusBanner &banner)
{
    // For a listening problem the message and the explained status are the same text and both are
    // listed, which makes no difference to a containment check.
    QStringList texts{banner.message};
    if (!banner.explains.isEmpty()) texts.append(banner.explains);
    return texts;
}

namespace {

// The text is part of one of the texts.
bool saidIn(const QString &text, const QStringList &texts)
{
    // The direction matters: "No audio" is found in "No audio, retrying", but not the other way
    // round. The match is case-sensitive, and an empty text counts as found in any entry.
    return std::any_of(texts.begin(), texts.end(), [&text](const QString &said) { return said.contains(text); });
}

// The order of the tests is the precedence. hintNeedsScreen affects the permission hint alone.
// Take an undismissed hint in meeting mode with the screen unused and an export prompt due: with
// false the hint is returned, with true the hint is skipped and the export prompt is returned, so
// the slot opens and holds the hint. With no later case due, the slot stays closed although banner
// still returns the hint.
std::optional<StatusBanner> firstBanner(const StatusBannerInputs &in, bool hintNeedsScreen)
{
    using Kind = StatusBanner::Kind;
    using Accent = StatusBanner::Accent;
    const bool hasIssue = in.meetingPermissionIssue != StatusBannerInputs::MeetingIssue::none;
    // A refused start switches listening off: the issue and its Retry stay until the next start clears it.
    if (hasIssue)
        return StatusBanner{Kind::meetingPermission, meetingIssueText(in.meetingPermissionIssue),
                            Accent::orange,          QStringLiteral("Open Settings"),
                            QStringLiteral("Retry"), in.meetingStatusMessage};
    if (in.permissionHint && !in.permissionBannerDismissed && in.meetingMode && (in.usesScreen || !hintNeedsScreen))
        return StatusBanner{Kind::permissionHint, *in.permissionHint, Accent::brandMist, QStringLiteral("Permissions"),
                            QStringLiteral("Dismiss")};
    // Lowercased for matching only; the banner shows the message in its own spelling.
    const QString listening = Text::lowercased(in.meetingStatusMessage);
    // "Error: device lost" qualifies, "Error, reconnecting" does not because a retry is under way,
    // and a message with "enable" qualifies in either case.
    if (in.meetingMode && !in.meetingListening && !listening.isEmpty() && !hasIssue &&
        (listening.contains(QLatin1String("enable")) ||
         (listening.contains(QLatin1String("error")) && !listening.contains(QLatin1String("reconnecting")))))
        return StatusBanner{Kind::listeningProblem,  in.meetingStatusMessage, Accent::orange,
                            QStringLiteral("Retry"), QStringLiteral("Stop"),  in.meetingStatusMessage};
    if (in.showMeetingAudioNudge && in.meetingAudioBannerMessage)
        return StatusBanner{Kind::meetingAudio, *in.meetingAudioBannerMessage, Accent::accentBlue,
                            in.meetingAudioState == StatusBannerInputs::AudioState::needsScreenRecording
                                ? QStringLiteral("Open Settings")
                                : QStringLiteral("Settings"),
                            QStringLiteral("Dismiss")};
    if (in.suggestedModeName)
        return StatusBanner{Kind::modeSuggestion,
                            QStringLiteral("Sounds like %1 — switch mode for better answers?")
                                .arg(Text::lowercased(*in.suggestedModeName)),
                            Accent::accentBlue, QStringLiteral("Switch"), QStringLiteral("Dismiss")};
    if (in.showExportPrompt)
        return StatusBanner{Kind::exportPrompt,
                            in.hasNotes ? QStringLiteral("Meeting ended — your notes are ready.")
                                        : QStringLiteral("Session ended — save meeting notes?"),
                            Accent::accentBlue, QStringLiteral("Export notes"),
                            in.hasNotes ? QStringLiteral("View notes") : QStringLiteral("Dismiss")};
    if (in.captureSystemAudio && in.meetingMode && in.needsScreenRecording && !in.screenRecordingHint.isEmpty() &&
        !in.systemAudioActive)
        return StatusBanner{Kind::screenRecordingHint, in.screenRecordingHint, Accent::accentBlue,
                            QStringLiteral("Open Settings"), QStringLiteral("Dismiss")};
    return std::nullopt;
}

} // namespace

std::optional<StatusBanner> banner(const StatusBannerInputs &in)
{
    return firstBanner(in, false);
}

bool showsBanner(const StatusBannerInputs &in)
{
    return firstBanner(in, true).has_value();
}

bool showsStatusFooter(const FooterInputs &in)
{
    // While loading, the footer speaks only if the loading row stands alone.
    if (in.isLoading && !in.showsStandaloneLoadingRow) return false;
    if (in.hasInterruptedQuestion) return false;
    // The failure is already the last chat message, for example "Error: timeout" for the status
    // "timeout".
    if (in.lastMessageText && *in.lastMessageText == QStringLiteral("Error: ") + in.status) return false;
    if (!in.status.isEmpty() && saidIn(in.status, in.saidElsewhere)) return false;
    const QString status = Text::lowercased(in.status);
    if (status.isEmpty() || status.startsWith(QLatin1String("listening")) ||
        status.startsWith(QLatin1String("hearing")) || status.contains(QLatin1String("answering")))
        return false;
    // "Ready" is hidden, but "Ready, sign in to sync" stays visible because it asks for something.
    if (status.contains(QLatin1String("ready")) && !status.contains(QLatin1String("error")) &&
        !status.contains(QLatin1String("sign in")))
        return false;
    if (status.startsWith(QLatin1String("open settings"))) return false;
    return true;
}

std::optional<InterviewNotice> interviewNotice(const InterviewNoticeInputs &in)
{
    if (!in.meetingLive) return std::nullopt;
    // A warning that the banner already says is dropped here, before the choice below, so a
    // silence warning can take its place.
    const std::optional<QString> warning =
        in.warning && !saidIn(*in.warning, in.saidElsewhere) ? in.warning : std::nullopt;
    InterviewNotice notice;
    if (in.storageError)
        notice = {in.storageError, InterviewNotice::Tone::red, false};
    else if (warning)
        notice = {warning, InterviewNotice::Tone::orange, false};
    else if (in.silenceWarning)
        notice = {QStringLiteral("No meeting audio detected. Check your audio settings."),
                  InterviewNotice::Tone::orange, false};
    // Set after the choice, because each assignment above replaces the whole notice and puts
    // offersEnd back to false.
    notice.offersEnd = in.suggestEnd;
    // An offer to end the meeting is enough for a notice, which then has no line.
    if (!notice.line && !notice.offersEnd) return std::nullopt;
    return notice;
}

} // namespace StatusBannerRules
