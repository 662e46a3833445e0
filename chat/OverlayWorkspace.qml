import QtQuick
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Overlay

// The full-window page that replaces the assistant panel while the navigation is away from it.
Rectangle {
    id: workspace

    required property var root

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
            layout: workspace.root.layout
            navigation: workspace.root.navigation
            controller: workspace.root.controller
            windowController: workspace.root.windowController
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
                switch (workspace.root.destination) {
                case OverlayNavigation.History: return historyPage
                case OverlayNavigation.Transcript: return transcriptPage
                case OverlayNavigation.Meetings: return meetingsPage
                // The modes are a tab of the settings.
                default: return privacyPage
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
            Item { Layout.fillWidth: true }
        }
    }

    Component {
        id: historyPage
        HistoryPane { root: workspace.root }
    }
    Component {
        id: transcriptPage
        TranscriptPage { root: workspace.root }
    }
    // Until the settings views exist, the settings page holds what the privacy tab shows.
    Component {
        id: privacyPage
        Flickable {
            contentHeight: trust.height + 32
            clip: true
            TrustPanelView {
                id: trust
                objectName: "trustPanel"
                x: 16
                y: 16
                width: parent.width - 32
                meetingListening: workspace.root.appState.listening.meetingListening
                systemAudioActive: workspace.root.appState.listening.systemAudioActive
            }
        }
    }
    Component {
        id: meetingsPage
        MeetingsPage {
            appState: workspace.root.appState
            interview: workspace.root.interview
            navigation: workspace.root.navigation
            layout: workspace.root.layout
            onHistoryRequested: workspace.root.openHistory()
        }
    }
}
