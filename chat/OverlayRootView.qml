import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Account
import Quillet.Overlay
import Quillet.App
import Quillet.Chat

// The one root view of the overlay panel: the workspace page, the mini pill or the assistant panel, and
// the two alerts. It keeps the presentation state (history selection, delete confirmation, transcript
// follow, chat scroll geometry, composer focus); everything else is read from the state it is given.
Item {
    id: root

    // What the view is given.
    property AppState appState: null
    property var windowController: null
    property var navigation: null
    property var interview: null // the interview coordinator
    property color panelFill: "transparent"
    property OverlayChromeHeights chromeHeights: null
    // The meeting home view does not exist yet; its place stays empty.
    property bool meetingHomeAvailable: false

    // Presentation state.
    property string historySelection: ""
    property bool inputFocused: false
    property bool showFullChatInMeeting: false
    property bool modeMenuPresented: false
    property bool followsTranscript: true
    property bool showScrollToBottom: false
    property real chatBottomOffset: 0
    property real chatViewportHeight: 0
    property real latestQuestionTop: 0
    property bool permissionBannerDismissed: false
    property bool showNotesPanel: false
    readonly property alias historyDeletion: deletion
    readonly property alias controller: controller
    readonly property alias messagesSummary: summary
    readonly property alias dropdownHost: dropdownHost

    // The state as the view reads it.
    readonly property bool isLoading: appState ? appState.chat.isLoading : false
    readonly property string streamingAssistantID: appState && appState.chat.streamingAssistantID
                                                   ? String(appState.chat.streamingAssistantID) : ""
    readonly property string interruptedQuestion: appState && appState.chat.interruptedQuestion
                                                  ? String(appState.chat.interruptedQuestion) : ""
    readonly property bool meetingMode: appState ? appState.listening.meetingMode === true : false
    readonly property bool meetingListening: appState ? appState.listening.meetingListening === true : false
    readonly property int captureSolvePhase: appState ? appState.captureSolve.captureSolvePhase
                                                      : CaptureSolveState.Idle
    readonly property string captureSolveError: appState && appState.captureSolve.captureSolveError ? appState.captureSolve.captureSolveError : ""
    readonly property bool isCapturingScreen: appState ? appState.captureSolve.isCapturingScreen === true : false
    readonly property bool lastAssistViewedScreen: appState ? appState.captureSolve.lastAssistViewedScreen === true : false
    readonly property bool showAssistIdleHint: appState ? appState.questions.showAssistIdleHint === true : false
    readonly property string assistIdleHintText: appState && appState.questions.assistIdleHintText ? appState.questions.assistIdleHintText : ""
    readonly property string liveTranscript: appState && appState.listening.liveTranscript ? appState.listening.liveTranscript : ""
    readonly property string latestTranscriptLine: appState && appState.listening.latestTranscriptLine
                                                   ? appState.listening.latestTranscriptLine : ""
    readonly property var messages: appState && appState.chat.messageList ? appState.chat.messageList : null
    readonly property bool supportsRevision: appState ? appState.chat.supportsRevision : true
    readonly property string userID: AuthService.userID ? String(AuthService.userID) : ""
    readonly property bool hasMessages: summary.count > 0

    readonly property bool meetingLive: interview ? interview.isActive === true : false
    readonly property bool presentsDashboard: interview ? interview.isDashboard !== false : true
    readonly property bool interviewPaused: interview ? interview.paused === true : false
    readonly property bool interviewTransitioning: interview ? interview.transitioning === true : false
    readonly property var liveAudioEnabled: interview ? interview.liveAudioEnabled : undefined
    readonly property bool hasStoppedInterview: interview ? !!interview.stoppedInterviewId : false
    readonly property string liveMeetingId: interview && interview.liveMeetingId ? String(interview.liveMeetingId) : ""
    readonly property var committedTranscriptLines: interview && interview.liveTranscriptLines
                                                    ? interview.liveTranscriptLines : []
    readonly property var historyRecords: interview && interview.interviewRecords ? interview.interviewRecords : []

    readonly property int destination: navigation ? navigation.destination : OverlayNavigation.Assistant
    readonly property bool isExpanded: navigation ? navigation.isExpanded : false

    // Derived flags.
    readonly property bool meetingFocusMode: ChatRules.meetingFocusMode(meetingMode, meetingListening)
    readonly property bool showsStandaloneLoadingRow: ChatRules.showsStandaloneLoadingRow(
        isLoading, streamingAssistantID, summary.count, summary.lastIsAssistant, summary.lastText)
    readonly property bool wantsHomeCompact: ChatRules.wantsHomeCompact({
        "hasMessages": hasMessages, "presentsDashboard": presentsDashboard, "meetingMode": meetingMode,
        "meetingLive": meetingLive, "paused": interviewPaused, "showNotesPanel": showNotesPanel,
        "showsStandaloneLoadingRow": showsStandaloneLoadingRow })
    readonly property string listenActionLabel: ChatRules.listenActionLabel(interviewPaused, meetingLive,
                                                                            liveAudioEnabled)
    readonly property var meetingStateLabel: ChatRules.meetingStateLabel(meetingLive, liveAudioEnabled, interviewPaused)
    readonly property var statusBanner: ChatRules.statusBanner({
        "meetingMode": meetingMode, "meetingListening": meetingListening,
        "meetingStatusMessage": appState && appState.listening.meetingStatusMessage ? appState.listening.meetingStatusMessage : "",
        "meetingPermissionIssue": appState && appState.listening.meetingPermissionIssue ? appState.listening.meetingPermissionIssue : "",
        "permissionHint": appState && appState.listening.permissionHint ? appState.listening.permissionHint : "",
        "permissionBannerDismissed": permissionBannerDismissed, "usesScreen": SettingsStore.usesScreen,
        "showMeetingAudioNudge": appState ? appState.listening.showMeetingAudioNudge === true : false,
        "meetingAudioBannerMessage": appState && appState.listening.meetingAudioBannerMessage
                                     ? appState.listening.meetingAudioBannerMessage : "",
        "meetingAudioState": appState && appState.listening.meetingAudioState ? String(appState.listening.meetingAudioState) : "",
        "suggestedModeName": suggestedModeName,
        "showExportPrompt": appState ? appState.listening.showExportPrompt === true : false,
        "hasNotes": hasNotes, "captureSystemAudio": SettingsStore.captureSystemAudio,
        "needsScreenRecording": appState ? appState.listening.needsScreenRecording === true : false,
        "screenRecordingHint": appState && appState.listening.screenRecordingHint ? appState.listening.screenRecordingHint : "",
        "systemAudioActive": appState ? appState.listening.systemAudioActive === true : false })
    readonly property bool hasStatusBanner: statusBanner.kind !== undefined
    readonly property var interviewNotice: ChatRules.interviewNotice({
        "meetingLive": meetingLive, "storageError": interview && interview.storageError ? interview.storageError : "",
        "warning": interview && interview.warning ? interview.warning : "",
        "silenceWarning": interview ? interview.silenceWarning === true : false,
        "suggestEnd": interview ? interview.suggestEnd === true : false })
    readonly property var columnRows: ChatRules.columnRows({
        "meetingLive": meetingLive, "presentsDashboard": presentsDashboard,
        "meetingHomeAvailable": meetingHomeAvailable, "overlayCollapsed": SettingsStore.overlayCollapsed,
        "hasStatusBanner": hasStatusBanner })
    readonly property string suggestedModeName: {
        const id = appState && appState.listening.suggestedModeId ? appState.listening.suggestedModeId : ""
        if (id.length === 0)
            return ""
        const mode = ChatRules.modes().find(m => m.id === id)
        return mode ? mode.name : ""
    }
    readonly property bool hasNotes: appState && appState.liveNotes ? appState.liveNotes.count > 0 : false

    function setOverlayCollapsed(collapsed) {
        controller.setOverlayCollapsed(collapsed)
        if (windowController)
            windowController.applyCollapsed(collapsed)
    }
    function openSettings(tab) {
        SettingsStore.pendingSettingsTab = tab
        if (navigation)
            navigation.show(OverlayNavigation.Settings)
    }
    function openTranscript() {
        if (navigation)
            navigation.show(OverlayNavigation.Transcript)
    }
    function openHistory() {
        historySelection = ""
        if (navigation)
            navigation.show(OverlayNavigation.History)
    }
    // Capturing meeting audio needs no permission on this desktop, so there is no permission window to
    // repair: the privacy settings page shows what the app reaches into.
    function openPrivacySettings() {
        openSettings("privacy")
    }
    function toggleStealth() {
        appState.toggleStealthFromScreenShare()
    }
    function bannerPrimary(kind) {
        switch (kind) {
        case "meetingPermission":
        case "screenRecordingHint":
            openPrivacySettings()
            break
        case "permissionHint":
            openSettings("privacy")
            break
        case "listeningProblem":
            appState.listening.retryMeetingPermissions()
            break
        case "meetingAudio":
            if (String(appState.listening.meetingAudioState) === "needsScreenRecording")
                openPrivacySettings()
            else
                openSettings("assist")
            break
        case "modeSuggestion":
            appState.listening.applySuggestedMode()
            break
        case "exportPrompt":
            appState.exportAndDismissPrompt()
            break
        }
    }
    function bannerSecondary(kind) {
        switch (kind) {
        case "meetingPermission":
            appState.listening.retryMeetingPermissions()
            break
        case "permissionHint":
            permissionBannerDismissed = true
            break
        case "listeningProblem":
            appState.listening.toggleListenMode()
            break
        case "meetingAudio":
            appState.listening.dismissMeetingAudioNudge()
            break
        case "modeSuggestion":
            appState.listening.suggestedModeId = ""
            break
        case "exportPrompt":
            if (hasNotes)
                showNotesPanel = true
            appState.listening.dismissExportPrompt()
            break
        case "screenRecordingHint":
            appState.listening.dismissScreenRecordingHint()
            break
        }
    }

    objectName: "overlayRoot"

    ChatMessagesSummary {
        id: summary
        model: root.messages
    }

    OverlayRootController {
        id: controller
        windowController: root.windowController
        navigation: root.navigation
        settings: SettingsStore
        wantsHomeCompact: root.wantsHomeCompact
        hasMessages: root.hasMessages
        onInputFocusRequested: assistant.focusComposer()
    }

    HistoryDeletion {
        id: deletion
        onDeleteRequested: recordId => {
            if (root.interview)
                root.interview.deleteRecord(recordId)
        }
    }

    onCaptureSolvePhaseChanged: {
        if (captureSolvePhase === CaptureSolveState.Detected || captureSolvePhase === CaptureSolveState.Empty)
            controller.focusInputField()
    }

    // The base layer: the pill or the assistant panel, hidden and inert under a workspace page.
    Item {
        anchors.fill: parent
        opacity: root.isExpanded ? 0 : 1
        enabled: !root.isExpanded

        MiniPill {
            visible: SettingsStore.overlayMiniMode
            anchors.top: parent.top
            anchors.left: parent.left
            root: root
        }

        AssistantPanel {
            id: assistant
            visible: !SettingsStore.overlayMiniMode
            anchors.fill: parent
            root: root
        }
    }

    OverlayWorkspace {
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.isExpanded ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        root: root
    }

    // Menus opened in the panel (the toolbar's mode menu) are drawn here, above everything else.
    OverlayDropdownHost {
        id: dropdownHost
        anchors.fill: parent
    }

    OverlayAlert {
        objectName: "endMeetingAlert"
        owner: root.Window.window
        title: "End meeting?"
        message: "Your transcript and answers will be saved. You can resume this meeting from History."
        shown: root.interview ? root.interview.showEndConfirmation === true : false
        onDismissed: root.interview.showEndConfirmation = false

        QuilletButton {
            objectName: "continueMeetingButton"
            text: "Continue meeting"
            onClicked: root.interview.showEndConfirmation = false
        }
        QuilletButton {
            objectName: "confirmEndMeetingButton"
            text: "End meeting"
            destructive: true
            onClicked: root.interview.confirmEnd()
        }
    }

    OverlayAlert {
        objectName: "recordingConsentAlert"
        owner: root.Window.window
        title: "Recording & consent"
        message: "Quillet captures the meeting's system audio (what you hear from Zoom, Meet, Teams) — never your "
                 + "microphone. You are responsible for obtaining consent from all participants where required by "
                 + "law. For details, see the terms on the Quillet web site."
        shown: root.appState ? root.appState.listening.showRecordingConsentAlert === true : false
        onDismissed: root.appState.listening.showRecordingConsentAlert = false

        QuilletButton {
            objectName: "cancelConsentButton"
            text: "Cancel"
            onClicked: {
                root.appState.listening.showRecordingConsentAlert = false
                root.appState.listening.meetingMode = false
                root.appState.listening.meetingStatusMessage = ""
                // The status line and stopping the audio start belong to the state.
                root.appState.listening.cancelRecordingConsent()
            }
        }
        QuilletButton {
            objectName: "acknowledgeConsentButton"
            text: "I understand"
            kind: QuilletDesign.Primary
            onClicked: root.appState.listening.acknowledgeRecordingConsentAndStart()
        }
    }
}
