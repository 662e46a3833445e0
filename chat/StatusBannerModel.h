#pragma once

#include "chat/StatusBanner.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The status banner of the assistant panel as the view shows it. The view binds the facts the banner is
// chosen from; which banner shows, its text, accent and buttons are decided here.
class StatusBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool meetingMode MEMBER m_meetingMode NOTIFY inputsChanged)
    Q_PROPERTY(bool meetingListening MEMBER m_meetingListening NOTIFY inputsChanged)
    Q_PROPERTY(QString meetingStatusMessage MEMBER m_meetingStatusMessage NOTIFY inputsChanged)
    // Any text names the sound-server problem; empty is none.
    Q_PROPERTY(QString meetingPermissionIssue MEMBER m_meetingPermissionIssue NOTIFY inputsChanged)
    Q_PROPERTY(QString permissionHint MEMBER m_permissionHint NOTIFY inputsChanged)
    Q_PROPERTY(bool permissionBannerDismissed MEMBER m_permissionBannerDismissed NOTIFY inputsChanged)
    Q_PROPERTY(bool usesScreen MEMBER m_usesScreen NOTIFY inputsChanged)
    Q_PROPERTY(bool showMeetingAudioNudge MEMBER m_showMeetingAudioNudge NOTIFY inputsChanged)
    Q_PROPERTY(QString meetingAudioBannerMessage MEMBER m_meetingAudioBannerMessage NOTIFY inputsChanged)
    // The audio state's name ("needsScreenRecording" is the one the banner tells apart).
    Q_PROPERTY(QString meetingAudioState MEMBER m_meetingAudioState NOTIFY inputsChanged)
    // The suggested mode's id; the banner names the mode when the mode store knows it.
    Q_PROPERTY(QString suggestedModeId MEMBER m_suggestedModeId NOTIFY inputsChanged)
    Q_PROPERTY(bool showExportPrompt MEMBER m_showExportPrompt NOTIFY inputsChanged)
    Q_PROPERTY(bool hasNotes MEMBER m_hasNotes NOTIFY inputsChanged)
    Q_PROPERTY(bool captureSystemAudio MEMBER m_captureSystemAudio NOTIFY inputsChanged)
    Q_PROPERTY(bool needsScreenRecording MEMBER m_needsScreenRecording NOTIFY inputsChanged)
    Q_PROPERTY(QString screenRecordingHint MEMBER m_screenRecordingHint NOTIFY inputsChanged)
    Q_PROPERTY(bool systemAudioActive MEMBER m_systemAudioActive NOTIFY inputsChanged)
    // The collapsed panel shows no banner.
    Q_PROPERTY(bool overlayCollapsed MEMBER m_overlayCollapsed NOTIFY inputsChanged)

    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(QString secondaryTitle READ secondaryTitle NOTIFY changed)
    // What the banner on screen says, which the notice and the status footer leave out; empty while none shows.
    Q_PROPERTY(QStringList said READ said NOTIFY changed)
public:
    enum class Kind {
        None,
        MeetingPermission,
        PermissionHint,
        ListeningProblem,
        MeetingAudio,
        ModeSuggestion,
        ExportPrompt,
        ScreenRecordingHint
    };
    Q_ENUM(Kind)

    explicit StatusBannerModel(QObject *parent = nullptr);

    // The rule's inputs as the properties stand.
    StatusBannerInputs inputs() const;

    // The slot shows (hasStatusBanner), holding the first banner that applies (which may then be the
    // permission hint even while the screen is unused).
    bool shown() const { return m_shown; }
    Kind kind() const;
    QString message() const { return m_banner ? m_banner->message : QString(); }
    QColor accent() const;
    QString symbol() const;
    QString primaryTitle() const { return m_banner ? m_banner->primaryTitle : QString(); }
    QString secondaryTitle() const { return m_banner ? m_banner->secondaryTitle : QString(); }
    QStringList said() const { return m_said; }

signals:
    void inputsChanged();
    void changed();

private:
    void update();

    bool m_shown = false;

    bool m_meetingMode = false;
    bool m_meetingListening = false;
    QString m_meetingStatusMessage;
    QString m_meetingPermissionIssue;
    QString m_permissionHint;
    bool m_permissionBannerDismissed = false;
    bool m_usesScreen = false;
    bool m_showMeetingAudioNudge = false;
    QString m_meetingAudioBannerMessage;
    QString m_meetingAudioState;
    QString m_suggestedModeId;
    bool m_showExportPrompt = false;
    bool m_hasNotes = false;
    bool m_captureSystemAudio = false;
    bool m_needsScreenRecording = false;
    QString m_screenRecordingHint;
    bool m_systemAudioActive = false;
    bool m_overlayCollapsed = false;

    std::optional<StatusBanner> m_banner;
    QStringList m_said;
};
