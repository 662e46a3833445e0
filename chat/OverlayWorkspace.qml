import QtQuick
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Overlay
import Quillet.Chat
import Quillet.App
import Quillet.Interview
import Quillet.Account
import Quillet.Settingsui

// The full-window page that replaces the assistant panel while the navigation is away from it.
Rectangle {
    id: workspace

    required property OverlayViewState viewState
    required property AppState appState
    required property InterviewCoordinator interview
    required property OverlayNavigation navigation
    required property OverlayRootController controller
    required property MainWindowController windowController
    required property OverlayLayoutModel layout
    required property HistoryDeletion historyDeletion

    objectName: "overlayWorkspace"
    color: OverlayTheme.brandOnyxDark
    radius: OverlayTheme.panelRadius
    border.color: OverlayTheme.border
    border.width: 1
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        WindowControls {
            Layout.fillWidth: true
            layout: workspace.layout
            navigation: workspace.navigation
            controller: workspace.controller
            windowController: workspace.windowController
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: OverlayTheme.border
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (workspace.controller.destination) {
                case OverlayNavigation.History: return historyPage
                case OverlayNavigation.Transcript: return transcriptPage
                case OverlayNavigation.Meetings: return meetingsPage
                case OverlayNavigation.Modes: return modesPage
                case OverlayNavigation.Settings: return settingsPage
                // Leaving the workspace ends its page: the next visit starts afresh.
                default: return null
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            Image {
                Layout.preferredWidth: 35
                Layout.preferredHeight: 35
                source: SettingsStore.stealthFromScreenShare ? "qrc:/images/AppLogoStealth.svg"
                                                             : "qrc:/images/AppLogo.svg"
                sourceSize: Qt.size(35, 35)
                Accessible.role: Accessible.Graphic
                Accessible.name: SettingsStore.stealthFromScreenShare ? "Quillet — stealth on" : "Quillet"
            }
            Text {
                objectName: "workspaceStatusLine"
                Layout.fillWidth: true
                Layout.leftMargin: 6
                visible: ChatRules.showsWorkspaceStatus(workspace.controller.destination, workspace.appState.status)
                text: workspace.appState.status
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: OverlayTheme.textSecondary
                font.pixelSize: 11
            }
        }
    }

    // Each page is read from its file on its first visit: a launch loads none of them.
    Component {
        id: historyPage
        Loader {
            Component.onCompleted: setSource("HistoryPane.qml", {
                viewState: workspace.viewState,
                interview: workspace.interview,
                historyDeletion: workspace.historyDeletion
            })
        }
    }
    Component {
        id: transcriptPage
        Loader {
            Component.onCompleted: setSource("TranscriptPage.qml", {
                viewState: workspace.viewState,
                appState: workspace.appState,
                interview: workspace.interview,
                layout: workspace.layout
            })
        }
    }
    // The settings and modes pages are separate workspaces, each with its own page state.
    Component {
        id: settingsPage
        Loader {
            Component.onCompleted: setSource("qrc:/qt/qml/Quillet/Settingsui/SettingsView.qml", {
                hostsModes: false,
                onboardingComplete: Qt.binding(() => workspace.interview.onboardingComplete),
                meetingListening: Qt.binding(() => workspace.appState.listening.meetingListening),
                systemAudioActive: Qt.binding(() => workspace.appState.listening.systemAudioActive)
            })
        }
    }
    Component {
        id: modesPage
        Loader {
            Component.onCompleted: setSource("qrc:/qt/qml/Quillet/Settingsui/SettingsView.qml", {
                hostsModes: true,
                onboardingComplete: Qt.binding(() => workspace.interview.onboardingComplete)
            })
        }
    }
    Component {
        id: meetingsPage
        Loader {
            Component.onCompleted: setSource("MeetingsPage.qml", {
                interview: workspace.interview,
                navigation: workspace.navigation
            })
        }
    }
}
