import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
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
    required property AppState appState
    required property MainWindowController windowController
    required property OverlayNavigation navigation
    required property InterviewCoordinator interview
    required property color panelFill
    required property OverlayChromeHeights chromeHeights
    // The meeting home takes the chat panel's place while no meeting is presented.
    property bool meetingHomeAvailable: true

    readonly property alias controller: controller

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
        viewState.historySelection = ""
        navigation.show(OverlayNavigation.History)
    }
    function toggleStealth() {
        appState.toggleStealthFromScreenShare()
    }
    function bannerPrimary(kind) {
        switch (kind) {
        case StatusBannerModel.MeetingPermission:
        case StatusBannerModel.ScreenRecordingHint:
        case StatusBannerModel.MeetingAudio:
            appState.openPrivacySettings()
            break
        case StatusBannerModel.PermissionHint:
            openSettings("privacy")
            break
        case StatusBannerModel.ListeningProblem:
            appState.listening.retryMeetingPermissions()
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
            appState.listening.retryListening()
            break
        case StatusBannerModel.PermissionHint:
            viewState.permissionBannerDismissed = true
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
            if (appState.liveNotes.count > 0)
                viewState.showNotesPanel = true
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
        meetingMode: root.appState.listening.meetingMode
        meetingListening: root.appState.listening.meetingListening
        isLoading: root.appState.chat.isLoading
        streamingAssistantID: root.appState.chat.streamingAssistantID
        messageCount: summary.count
        lastIsAssistant: summary.lastIsAssistant
        lastHasText: summary.lastHasText
        showNotesPanel: viewState.showNotesPanel
        meetingHomeAvailable: root.meetingHomeAvailable
        overlayCollapsed: SettingsStore.overlayCollapsed
        hasStatusBanner: banner.shown
    }

    StatusBannerModel {
        id: banner
        meetingMode: root.appState.listening.meetingMode
        meetingListening: root.appState.listening.meetingListening
        meetingStatusMessage: root.appState.listening.meetingStatusMessage
        meetingPermissionIssue: root.appState.listening.meetingPermissionIssue
        permissionHint: root.appState.listening.permissionHint
        permissionBannerDismissed: viewState.permissionBannerDismissed
        usesScreen: SettingsStore.usesScreen
        showMeetingAudioNudge: root.appState.listening.showMeetingAudioNudge
        meetingAudioBannerMessage: root.appState.listening.meetingAudioBannerMessage
        meetingAudioState: root.appState.listening.meetingAudioState
        suggestedModeId: root.appState.listening.suggestedModeId
        showExportPrompt: root.appState.listening.showExportPrompt
        hasNotes: root.appState.liveNotes.count > 0
        captureSystemAudio: SettingsStore.captureSystemAudio
        needsScreenRecording: root.appState.listening.needsScreenRecording
        screenRecordingHint: root.appState.listening.screenRecordingHint
        systemAudioActive: root.appState.listening.systemAudioActive
        overlayCollapsed: SettingsStore.overlayCollapsed
    }

    InterviewNoticeModel {
        id: notice
        interview: root.interview
        saidElsewhere: banner.said
    }

    MiniTranscriptModel {
        id: miniTranscript
        focusMode: layout.meetingFocusMode
        liveTranscript: root.appState.listening.liveTranscript
        latestLine: root.appState.listening.latestTranscriptLine
    }

    ComposerModel {
        id: composer
        input: root.appState.chat.input
        capturePhase: root.appState.captureSolve.captureSolvePhase
        captureError: root.appState.captureSolve.captureSolveError
        isLoading: root.appState.chat.isLoading
        isCapturingScreen: root.appState.captureSolve.isCapturingScreen
        hasMessages: summary.count > 0
        overlayCollapsed: SettingsStore.overlayCollapsed
    }

    OverlayRootController {
        id: controller
        windowController: root.windowController
        navigation: root.navigation
        settings: SettingsStore
        wantsHomeCompact: layout.wantsHomeCompact
        hasMessages: summary.count > 0
        onInputFocusRequested: assistant.focusComposer()
    }

    HistoryDeletion {
        id: deletion
        onDeleteRequested: recordId => root.interview.deleteRecord(recordId)
    }

    Connections {
        target: root.appState.captureSolve
        function onCaptureSolvePhaseChanged() {
            const phase = root.appState.captureSolve.captureSolvePhase
            if (phase === CaptureSolveState.Detected || phase === CaptureSolveState.Empty)
                controller.focusInputField()
        }
    }

    // The panel's header stays in sight under the app's alerts; the pill has none.
    readonly property real alertClearance: SettingsStore.overlayMiniMode ? 0 : assistant.headerHeight

    // The base layer: the pill or the assistant panel, hidden and inert under a workspace page.
    Item {
        anchors.fill: parent
        opacity: controller.isExpanded ? 0 : 1
        enabled: !controller.isExpanded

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
        opacity: controller.isExpanded ? 1 : 0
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
        ownerHeader: root.alertClearance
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
        ownerHeader: root.alertClearance
        title: "Recording & consent"
        message: "Quillet captures the meeting's system audio (what you hear from Zoom, Meet, Teams) — never your "
                 + "microphone. You are responsible for obtaining consent from all participants where required by "
                 + "law. For details, see the terms on the Quillet web site."
        shown: root.appState.listening.showRecordingConsentAlert
        // Closing the question declines it, as Cancel does: the meeting must not stay waiting to listen.
        onDismissed: root.appState.listening.cancelRecordingConsent()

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
