#pragma once

#include <QList>
#include <QString>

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
    bool operator==(const StatusBanner &) const = default;
};

namespace StatusBannerRules {

// The one banner to show, by a fixed precedence; none when no case holds. Whether the banner slot shows
// is exactly whether this gives a banner.
std::optional<StatusBanner> banner(const StatusBannerInputs &inputs);

QString meetingIssueText(StatusBannerInputs::MeetingIssue issue);

struct FooterInputs {
    QString status;
    bool isLoading = false;
    bool showsStandaloneLoadingRow = false;
    bool hasInterruptedQuestion = false;
    std::optional<QString> lastMessageText;
};
// Whether the status line shows at the bottom: progress and ready lines stay out of the way, outcomes show.
bool showsStatusFooter(const FooterInputs &inputs);

struct InterviewNoticeInputs {
    bool meetingLive = false;
    std::optional<QString> storageError;
    std::optional<QString> warning;
    bool silenceWarning = false;
    bool suggestEnd = false;
};
struct InterviewNotice {
    enum class Tone { red, orange };
    std::optional<QString> line;
    Tone tone = Tone::orange;
    bool offersEnd = false;
};
std::optional<InterviewNotice> interviewNotice(const InterviewNoticeInputs &inputs);

} // namespace StatusBannerRules
