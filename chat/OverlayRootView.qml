import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Account
import Quillet.Overlay
import Quillet.App
import Quillet.Chat
import Quillet.Interview
import Quillet.Settingsui

// The one root view of the overlay panel: the workspace page, the mini pill or the assistant panel, and
// the two alerts. It keeps the presentation state (history selection, delete confirmation, transcript
// follow, chat scroll geometry, composer focus); everything else is read from the state it is given.
Item {
    id: root

    // What the view is given.
    property AppState appState: null
    property MainWindowController windowController: null
    property OverlayNavigation navigation: null
    property InterviewCoordinator interview: null
    property color panelFill: "transparent"
    property OverlayChromeHeights chromeHeights: null
    // The meeting home view does not exist yet; its place stays empty.
    property bool meetingHomeAvailable: false

    // Presentation state, shared with the containers.
    property alias historySelection: viewState.historySelection
    property alias inputFocused: viewState.inputFocused
    property alias showFullChatInMeeting: viewState.showFullChatInMeeting
    property alias modeMenuPresented: viewState.modeMenuPresented
    property alias followsTranscript: viewState.followsTranscript
    property alias showScrollToBottom: viewState.showScrollToBottom
    property alias chatBottomOffset: viewState.chatBottomOffset
    property alias chatViewportHeight: viewState.chatViewportHeight
    property alias latestQuestionTop: viewState.latestQuestionTop
    property alias permissionBannerDismissed: viewState.permissionBannerDismissed
    property alias showNotesPanel: viewState.showNotesPanel
    readonly property alias viewState: viewState
    readonly property alias historyDeletion: deletion
    readonly property alias controller: controller
    readonly property alias messagesSummary: summary
    readonly property alias dropdownHost: dropdownHost
    readonly property alias layout: layout
    readonly property alias statusBanner: banner
    readonly property alias interviewNotice: notice
    readonly property alias composer: composer
    readonly property alias miniTranscript: miniTranscript

    // The state as the view reads it.
    readonly property bool isLoading: appState.chat.isLoading
    readonly property string streamingAssistantID: appState.chat.streamingAssistantID
    readonly property string interruptedQuestion: appState.chat.interruptedQuestion
    readonly property bool meetingMode: appState.listening.meetingMode
    readonly property bool meetingListening: appState.listening.meetingListening
    readonly property int captureSolvePhase: appState.captureSolve.captureSolvePhase
    readonly property bool isCapturingScreen: appState.captureSolve.isCapturingScreen
    readonly property bool lastAssistViewedScreen: appState.captureSolve.lastAssistViewedScreen
    readonly property bool showAssistIdleHint: appState.questions.showAssistIdleHint
    readonly property string assistIdleHintText: appState.questions.assistIdleHintText
    readonly property string liveTranscript: appState.listening.liveTranscript
    readonly property string latestTranscriptLine: appState.listening.latestTranscriptLine
    readonly property bool supportsRevision: appState.chat.supportsRevision
    readonly property string userID: AuthService.userID
    readonly property bool hasMessages: summary.count > 0

    readonly property bool meetingLive: layout.meetingLive
    readonly property bool presentsDashboard: layout.presentsDashboard
    readonly property bool interviewPaused: layout.paused
    readonly property bool interviewTransitioning: layout.transitioning
    readonly property bool hasStoppedInterview: layout.hasStoppedInterview

    readonly property int destination: controller.destination
    readonly property bool isExpanded: controller.isExpanded

    // Derived flags.
    readonly property bool meetingFocusMode: layout.meetingFocusMode
    readonly property bool showsStandaloneLoadingRow: layout.showsStandaloneLoadingRow
    readonly property bool hasNotes: appState.liveNotes.count > 0

    function setOverlayCollapsed(collapsed) {
        controller.setOverlayCollapsed(collapsed)
        windowController.applyCollapsed(collapsed)
    }
    function openSettings(tab) {
        SettingsWindowController.openNamed(tab)
    }
    function openTranscript() {
        navigation.show(OverlayNavigation.Transcript)
    }
    function openHistory() {
        historySelection = ""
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
        case StatusBannerModel.MeetingPermission:
        case StatusBannerModel.ScreenRecordingHint:
            openPrivacySettings()
            break
        case StatusBannerModel.PermissionHint:
            openSettings("privacy")
            break
        case StatusBannerModel.ListeningProblem:
            appState.listening.retryMeetingPermissions()
            break
        case StatusBannerModel.MeetingAudio:
            if (appState.listening.meetingAudioState === "needsScreenRecording")
                openPrivacySettings()
            else
                openSettings("assist")
            break
        case StatusBannerModel.ModeSuggestion:
            appState.listening.applySuggestedMode()
            break
        case StatusBannerModel.ExportPrompt:
            appState.exportAndDismissPrompt()
            break
        }
    }
    function bannerSecondary(kind) {
        switch (kind) {
        case StatusBannerModel.MeetingPermission:
            appState.listening.retryMeetingPermissions()
            break
        case StatusBannerModel.PermissionHint:
            permissionBannerDismissed = true
            break
        case StatusBannerModel.ListeningProblem:
            appState.listening.toggleListenMode()
            break
        case StatusBannerModel.MeetingAudio:
            appState.listening.dismissMeetingAudioNudge()
            break
        case StatusBannerModel.ModeSuggestion:
            appState.listening.suggestedModeId = ""
            break
        case StatusBannerModel.ExportPrompt:
            if (hasNotes)
                showNotesPanel = true
            appState.listening.dismissExportPrompt()
            break
        case StatusBannerModel.ScreenRecordingHint:
            appState.listening.dismissScreenRecordingHint()
            break
        }
    }

    objectName: "overlayRoot"

    OverlayViewState {
        id: viewState
        onSettingsRequested: tab => root.openSettings(tab)
        onHistoryRequested: root.openHistory()
        onTranscriptRequested: root.openTranscript()
        onOverlayCollapseRequested: collapsed => root.setOverlayCollapsed(collapsed)
        onStealthToggleRequested: root.toggleStealth()
        onBannerPrimaryRequested: kind => root.bannerPrimary(kind)
        onBannerSecondaryRequested: kind => root.bannerSecondary(kind)
    }

    ChatMessagesSummary {
        id: summary
        model: root.appState.chat.messageList
    }

    OverlayLayoutModel {
        id: layout
        interview: root.interview
        meetingMode: root.meetingMode
        meetingListening: root.meetingListening
        isLoading: root.isLoading
        streamingAssistantID: root.streamingAssistantID
        messageCount: summary.count
        lastIsAssistant: summary.lastIsAssistant
        lastText: summary.lastText
        showNotesPanel: root.showNotesPanel
        meetingHomeAvailable: root.meetingHomeAvailable
        overlayCollapsed: SettingsStore.overlayCollapsed
        hasStatusBanner: banner.shown
    }

    StatusBannerModel {
        id: banner
        meetingMode: root.meetingMode
        meetingListening: root.meetingListening
        meetingStatusMessage: root.appState.listening.meetingStatusMessage
        meetingPermissionIssue: root.appState.listening.meetingPermissionIssue
        permissionHint: root.appState.listening.permissionHint
        permissionBannerDismissed: root.permissionBannerDismissed
        usesScreen: SettingsStore.usesScreen
        showMeetingAudioNudge: root.appState.listening.showMeetingAudioNudge
        meetingAudioBannerMessage: root.appState.listening.meetingAudioBannerMessage
        meetingAudioState: root.appState.listening.meetingAudioState
        suggestedModeId: root.appState.listening.suggestedModeId
        showExportPrompt: root.appState.listening.showExportPrompt
        hasNotes: root.hasNotes
        captureSystemAudio: SettingsStore.captureSystemAudio
        needsScreenRecording: root.appState.listening.needsScreenRecording
        screenRecordingHint: root.appState.listening.screenRecordingHint
        systemAudioActive: root.appState.listening.systemAudioActive
    }

    InterviewNoticeModel {
        id: notice
        interview: root.interview
    }

    MiniTranscriptModel {
        id: miniTranscript
        focusMode: root.meetingFocusMode
        liveTranscript: root.liveTranscript
        latestLine: root.latestTranscriptLine
    }

    ComposerModel {
        id: composer
        input: root.appState.chat.input
        capturePhase: root.captureSolvePhase
        captureError: root.appState.captureSolve.captureSolveError
        isLoading: root.isLoading
        isCapturingScreen: root.isCapturingScreen
        hasMessages: root.hasMessages
        overlayCollapsed: SettingsStore.overlayCollapsed
    }

    OverlayRootController {
        id: controller
        windowController: root.windowController
        navigation: root.navigation
        settings: SettingsStore
        wantsHomeCompact: layout.wantsHomeCompact
        hasMessages: root.hasMessages
        onInputFocusRequested: assistant.focusComposer()
    }

    HistoryDeletion {
        id: deletion
        onDeleteRequested: recordId => root.interview.deleteRecord(recordId)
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
            controller: controller
            fill: root.panelFill
        }

        AssistantPanel {
            id: assistant
            visible: !SettingsStore.overlayMiniMode
            anchors.fill: parent
            viewState: viewState
            appState: root.appState
            interview: root.interview
            navigation: root.navigation
            controller: controller
            windowController: root.windowController
            layout: layout
            chromeHeights: root.chromeHeights
            panelFill: root.panelFill
            composerModel: composer
            interviewNotice: notice
            statusBanner: banner
            miniTranscript: miniTranscript
            messagesSummary: summary
            dropdownHost: dropdownHost
        }
    }

    OverlayWorkspace {
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.isExpanded ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        viewState: viewState
        appState: root.appState
        interview: root.interview
        navigation: root.navigation
        controller: controller
        windowController: root.windowController
        layout: layout
        historyDeletion: deletion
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
        shown: notice.showEndConfirmation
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
        shown: root.appState.listening.showRecordingConsentAlert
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
