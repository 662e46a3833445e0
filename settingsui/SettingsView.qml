import QtQuick
import QtQuick.Layouts
import Quillet.Knowledge
import Quillet.Overlay
import Quillet.Settingsui

// The settings workspace inside the overlay: a header with the title and the page switcher, and the
// selected page. The workspace at the overlay's modes page shows the meeting-types guide alone.
Item {
    id: view

    // True for the overlay's modes page, false for its settings page.
    required property bool hostsModes
    // Before onboarding only the pages a new user needs can be chosen.
    required property bool onboardingComplete
    // What the trust panel says about meeting audio right now.
    property bool meetingListening: false
    property bool systemAudioActive: false
    readonly property alias settingsState: workspace

    objectName: hostsModes ? "modesWorkspace" : "settingsWorkspace"

    SettingsWorkspaceState {
        id: workspace
        hostsModes: view.hostsModes
        // Off once the overlay has taken the view away, even before the view is deleted.
        active: view.parent !== null
        onboardingComplete: view.onboardingComplete
        controller: SettingsWindowController
    }
    Component.onCompleted: workspace.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 16

            Text {
                objectName: "settingsTitle"
                Layout.fillWidth: true
                text: workspace.title
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 20
                font.weight: Font.DemiBold
                OverlayWindowDragHandle { anchors.fill: parent }
            }
            SettingsSegmentedControl {
                Layout.fillWidth: true
                visible: workspace.showsSegmentedControl
                workspace: view.settingsState
            }
        }
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            sourceComponent: {
                switch (workspace.selectedTab) {
                case SettingsTab.Account: return accountPage
                case SettingsTab.Privacy: return privacyPage
                case SettingsTab.Modes: return modesPage
                case SettingsTab.Knowledge: return knowledgePage
                // The meetings home has a page of its own in the overlay; the general and knowledge
                // pages are shown as the guide.
                default: return guidePage
                }
            }
        }
    }

    Component {
        id: guidePage
        SettingsTutorialTab {}
    }
    Component {
        id: modesPage
        ModesSettingsView {}
    }
    Component {
        id: knowledgePage
        KnowledgeLibraryView {
            id: libraryPage
            Connections {
                target: libraryPage.library
                function onDocumentsWanted(title, nameFilters) {
                    SettingsWindowController.pickKnowledgeDocuments(libraryPage.library, title, nameFilters)
                }
            }
        }
    }
    Component {
        id: accountPage
        SettingsAccountTab {
            account: workspace.account
        }
    }
    Component {
        id: privacyPage
        SettingsPrivacyTab {
            privacy: workspace.privacy
            meetingListening: view.meetingListening
            systemAudioActive: view.systemAudioActive
        }
    }
}
