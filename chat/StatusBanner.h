#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the status banner, the interview notices and the status footer of the assistant panel are
// decided from. The owners (central state, settings, modes, notes, coordinator) fill it in.
struct StatusBannerInputs {
    enum class MeetingIssue { none, screenRecordingDenied };
    enum class AudioState { other, needsScreenRecording };

    bool meetingMode = false;
    bool meetingListening = false;
    QString meetingStatusMessage;
    MeetingIssue meetingPermissionIssue = MeetingIssue::none;
    std::optional<QString> permissionHint;
    bool permissionBannerDismissed = false;
    bool usesScreen = false;
    bool showMeetingAudioNudge = false;
    std::optional<QString> meetingAudioBannerMessage;
    AudioState meetingAudioState = AudioState::other;
    std::optional<QString> suggestedModeName; // the suggested mode's name when that mode exists
    bool showExportPrompt = false;
    bool hasNotes = false;
    bool captureSystemAudio = false;
    bool needsScreenRecording = false;
    QString screenRecordingHint;
    bool systemAudioActive = false;
};

// One banner: its message, accent and two buttons. Actions are named; the view maps them to calls.
struct StatusBanner {
    enum class Kind {
        meetingPermission,
        permissionHint,
        listeningProblem,
        meetingAudio,
        modeSuggestion,
        exportPrompt,
        screenRecordingHint
    };
    enum class Accent { orange, brandMist, accentBlue };

    Kind kind;
    QString message;
    Accent accent;
    QString primaryTitle;
    QString secondaryTitle;
    // The listening status the banner stands for (the refusal it explains, the problem it shows): the
    // notice and the status footer do not say it again.
    QString explains;
    bool operator==(const StatusBanner &) const = default;
};

namespace StatusBannerRules {

// The banner of the first case that holds, by a fixed precedence; none when no case holds.
std::optional<StatusBanner> banner(const StatusBannerInputs &inputs);
// Whether the banner slot shows: the same cases, except that the permission hint counts only while the
// screen is used. With the hint set and the screen unused the slot may show for a later case and hold the
// hint.
bool showsBanner(const StatusBannerInputs &inputs);

QString meetingIssueText(StatusBannerInputs::MeetingIssue issue);

// What a banner on screen says: its message and the listening status it explains. One cause is said once:
// the notice and the footer leave out what a shown banner says, and the footer what the notice says.
QStringList said(const StatusBanner &banner);

struct FooterInputs {
    QString status;
    bool isLoading = false;
    bool showsStandaloneLoadingRow = false;
    bool hasInterruptedQuestion = false;
    std::optional<QString> lastMessageText;
    QStringList saidElsewhere; // by the banner and the notice on screen
};
// Whether the status line shows at the bottom: progress and ready lines stay out of the way, outcomes show.
bool showsStatusFooter(const FooterInputs &inputs);

struct InterviewNoticeInputs {
    bool meetingLive = false;
    std::optional<QString> storageError;
    std::optional<QString> warning;
    bool silenceWarning = false;
    bool suggestEnd = false;
    QStringList saidElsewhere; // by the banner on screen
};
struct InterviewNotice {
    enum class Tone { red, orange };
    std::optional<QString> line;
    Tone tone = Tone::orange;
    bool offersEnd = false;
};
std::optional<InterviewNotice> interviewNotice(const InterviewNoticeInputs &inputs);

} // namespace StatusBannerRules
