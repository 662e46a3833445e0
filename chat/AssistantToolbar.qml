import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Overlay
import Quillet.Chat
import Quillet.App
import Quillet.Interview

// The bottom row of the assistant column: the logo, Capture & Solve, stealth, the answer mode, the
// meeting controls, History and Settings.
Rectangle {
    id: toolbar

    required property OverlayViewState viewState
    required property AppState appState
    required property InterviewCoordinator interview
    required property OverlayLayoutModel layout
    required property OverlayDropdownHost dropdownHost
    readonly property bool menuOpen: viewState.modeMenuPresented

    function captureSolve() {
        const phase = toolbar.appState.captureSolve.captureSolvePhase
        if (phase === CaptureSolveState.Capturing || phase === CaptureSolveState.Reading
                || phase === CaptureSolveState.Solving)
            toolbar.appState.captureSolve.captureSolveDismiss()
        else
            toolbar.appState.captureSolve.startCaptureSolve()
    }

    objectName: "assistantToolbar"
    implicitHeight: row.implicitHeight + 16
    color: Qt.rgba(0, 0, 0, 0.28)

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: OverlayTheme.border
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 6

        Image {
            objectName: "brandLogo"
            Layout.preferredWidth: 35
            Layout.preferredHeight: 35
            source: SettingsStore.stealthFromScreenShare ? "qrc:/images/AppLogoStealth.svg" : "qrc:/images/AppLogo.svg"
            sourceSize: Qt.size(35, 35)
            fillMode: Image.PreserveAspectFit
            Accessible.name: SettingsStore.stealthFromScreenShare ? "Quillet — stealth on" : "Quillet"
        }

        // The controls, right-aligned: the full form when it fits the room left of the logo, else the
        // compact one. Nothing is drawn over the logo.
        Item {
            id: controlsArea
            objectName: "toolbarControlsArea"
            Layout.fillWidth: true
            Layout.preferredHeight: adaptive.implicitHeight
            clip: true

            OverlayAdaptiveToolbar {
                id: adaptive
                objectName: "adaptiveToolbar"
                width: controlsArea.width
                x: Math.max(0, controlsArea.width - implicitWidth)
                anchors.verticalCenter: parent.verticalCenter
                content: toolbarControls
            }
        }
    }

    Component {
        id: toolbarControls

        RowLayout {
            id: controls
            property bool compact: false
            // Both forms exist; only the one on screen opens the menus.
            readonly property bool onScreen: compact === adaptive.compact
            spacing: 6

            OverlayToolbarButton {
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "captureSolveButton"
                visible: toolbar.layout.meetingLive
                title: "Capture & Solve"
                caption: "Capture & Solve"
                help: "Capture the screen and get an answer"
                symbol: "viewfinder"
                isOpen: toolbar.appState.captureSolve.captureSolvePhase !== CaptureSolveState.Idle
                onClicked: toolbar.captureSolve()
            }

            OverlayToolbarButton {
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "stealthButton"
                title: SettingsStore.stealthFromScreenShare ? "Stealth on" : "Stealth off"
                caption: "Stealth"
                label: IncognitoIcon {
                    width: 18
                    height: 18
                    color: SettingsStore.stealthFromScreenShare ? OverlayTheme.brandMist : OverlayTheme.textSecondary
                }
                isOpen: SettingsStore.stealthFromScreenShare
                onClicked: toolbar.viewState.stealthToggleRequested()
            }

            OverlayToolbarButton {
                id: modeButton
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "modeMenuButton"
                visible: toolbar.layout.meetingLive
                title: ModeStore.activeModeName
                symbol: ModeStore.activeModeIcon
                Accessible.name: "Mode: " + ModeStore.activeModeName
                Accessible.description: "Choose a mode"
                showsDropdownIndicator: true
                alwaysShowsCaption: true
                isOpen: toolbar.viewState.modeMenuPresented
                onClicked: toolbar.viewState.modeMenuPresented = !toolbar.viewState.modeMenuPresented

                OverlayDropdown {
                    id: modeMenu
                    host: toolbar.dropdownHost
                    anchorItem: modeButton
                    menuWidth: 184
                    menuHeight: Math.min(28 * ChatRules.modeMenuItems(ModeStore.currentModeId).length, 224) + 8
                    content: Component {
                        OverlayActionMenu {
                            objectName: "modeMenu"
                            dropdown: modeMenu
                            items: ChatRules.modeMenuItems(ModeStore.currentModeId)
                            onDismissRequested: toolbar.viewState.modeMenuPresented = false
                        }
                    }
                    onTriggered: modeId => ModeStore.setActive(modeId)
                    // The host and the menu close it through `dismiss()`; the root's flag follows.
                    onPresentedChanged: if (!presented && controls.onScreen) toolbar.viewState.modeMenuPresented = false
                }
                Binding {
                    target: modeMenu
                    property: "presented"
                    value: toolbar.viewState.modeMenuPresented && controls.onScreen
                }
            }

            Rectangle {
                visible: toolbar.layout.meetingLive || toolbar.layout.hasStoppedInterview
                Layout.preferredWidth: 1
                Layout.preferredHeight: 22
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                color: OverlayTheme.border
            }

            OverlayToolbarButton {
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "listenButton"
                visible: toolbar.layout.meetingLive
                enabled: !toolbar.layout.transitioning
                title: toolbar.layout.listenActionLabel
                alwaysShowsCaption: true
                symbol: toolbar.layout.listenActionSymbol
                onClicked: toolbar.appState.listening.toggleListenMode() // awaits the coordinator's toggleAudio()
            }

            OverlayToolbarButton {
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "endMeetingButton"
                visible: toolbar.layout.meetingLive
                enabled: !toolbar.layout.transitioning
                title: "End meeting"
                alwaysShowsCaption: true
                symbol: "stop.circle"
                onClicked: toolbar.interview.requestEnd()
            }

            OverlayToolbarButton {
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "resumeMeetingButton"
                visible: !toolbar.layout.meetingLive && toolbar.layout.hasStoppedInterview
                enabled: !toolbar.layout.transitioning
                title: "Resume"
                symbol: "play"
                onClicked: toolbar.interview.openSetup(toolbar.interview.stoppedInterviewId)
            }

            OverlayToolbarButton {
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "newMeetingButton"
                visible: !toolbar.layout.meetingLive && toolbar.layout.hasStoppedInterview
                enabled: !toolbar.layout.transitioning
                title: "New meeting"
                symbol: "plus"
                onClicked: toolbar.interview.openSetup("")
            }

            Item { Layout.preferredWidth: 4 }

            OverlayToolbarButton {
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "historyButton"
                title: "History"
                iconOnly: true
                symbol: "clock.arrow.circlepath"
                onClicked: toolbar.viewState.historyRequested()
            }

            OverlayToolbarButton {
                compact: controls.compact
                menuOpen: toolbar.menuOpen
                objectName: "settingsButton"
                title: "Settings"
                iconOnly: true
                symbol: "slider.horizontal.3"
                onClicked: toolbar.viewState.settingsRequested("assist")
            }
        }
    }
}
