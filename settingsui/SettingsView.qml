import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Knowledge
import Quillet.Overlay
import Quillet.Settings
import Quillet.Settingsui

// The settings workspace. Embedded in the overlay: a header with the title and the page switcher, and the
// selected page; the workspace at the overlay's modes page shows the meeting-types guide alone. Standing
// alone (`embedded` false): a sidebar with the workspace pages and the account, and a header naming the
// page. `homePage` is the meetings home, which the host supplies (this module cannot reach it).
Item {
    id: view

    property bool embedded: true
    property Component homePage: null
    // What the view asks of a window hosting it.
    readonly property size minimumSize: embedded ? Qt.size(0, 0) : Qt.size(820, 580)
    implicitWidth: 900
    implicitHeight: 640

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

    // Embedded, the overlay's workspace paints behind it.
    Rectangle {
        anchors.fill: parent
        visible: !view.embedded
        color: OverlayTheme.brandOnyxDark
    }
    RowLayout {
        anchors.fill: parent
        spacing: 0

        // Standalone only: the sidebar and its divider.
        Rectangle {
            objectName: "settingsSidebar"
            visible: !view.embedded
            Layout.preferredWidth: 248
            Layout.fillHeight: true
            color: Qt.rgba(OverlayTheme.brandMist.r, OverlayTheme.brandMist.g, OverlayTheme.brandMist.b, 0.025)

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 6

                Row {
                    Layout.leftMargin: 10
                    Layout.rightMargin: 10
                    Layout.topMargin: 12
                    Layout.bottomMargin: 18
                    spacing: 12
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        source: SettingsStore.stealthFromScreenShare ? "qrc:/images/AppLogoStealth.svg"
                                                                     : "qrc:/images/AppLogo.svg"
                        sourceSize: Qt.size(48, 48)
                        Accessible.ignored: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Quillet"
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.bottomMargin: 5
                    text: "Workspace"
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                // Repeated rows sit in a plain Column: layouts keep pointers to items a Repeater destroys.
                Column {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: workspace.sidebarTabs
                        delegate: AbstractButton {
                            id: row
                            required property var modelData
                            readonly property bool selected: workspace.selectedTab === modelData.tab
                            objectName: "settingsSidebar_" + modelData.id
                            width: parent.width
                            height: 34
                            enabled: modelData.enabled
                            hoverEnabled: true
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.title
                            Accessible.selected: selected
                            onClicked: workspace.selectTab(modelData.tab)
                            background: Rectangle {
                                radius: 8
                                color: row.selected ? Qt.rgba(OverlayTheme.brandMist.r, OverlayTheme.brandMist.g,
                                                              OverlayTheme.brandMist.b, 0.14)
                                                    : "transparent"
                                border.width: row.selected ? 1 : 0
                                border.color: Qt.rgba(OverlayTheme.brandMist.r, OverlayTheme.brandMist.g,
                                                      OverlayTheme.brandMist.b, 0.2)
                                OverlayHoverHighlight {
                                    anchors.fill: parent
                                    cornerRadius: 8
                                    enabled: row.enabled
                                }
                            }
                            contentItem: Row {
                                leftPadding: 10
                                rightPadding: 10
                                spacing: 12
                                opacity: row.enabled ? 1 : 0.4
                                Item {
                                    width: 20
                                    height: 20
                                    anchors.verticalCenter: parent.verticalCenter
                                    OverlaySymbol {
                                        anchors.centerIn: parent
                                        symbol: row.modelData.icon
                                        size: 13
                                        color: row.selected ? OverlayTheme.brandMist : OverlayTheme.textSecondary
                                    }
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: row.modelData.title
                                    textFormat: Text.PlainText
                                    color: row.selected ? OverlayTheme.brandMist : OverlayTheme.textSecondary
                                    font.pixelSize: 12
                                    font.weight: row.selected ? Font.DemiBold : Font.Medium
                                }
                            }
                        }
                    }
                }
                Item {
                    Layout.fillHeight: true
                    Layout.minimumHeight: 16
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    Layout.preferredHeight: 1
                    color: OverlayTheme.border
                }
                AbstractButton {
                    id: accountRow
                    objectName: "settingsSidebarAccount"
                    Layout.fillWidth: true
                    hoverEnabled: true
                    padding: 12
                    Accessible.role: Accessible.Button
                    Accessible.name: accountTitle.text
                    onClicked: workspace.selectTab(SettingsTab.Account)
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(OverlayTheme.brandMist.r, OverlayTheme.brandMist.g, OverlayTheme.brandMist.b,
                                       workspace.selectedTab === SettingsTab.Account ? 0.08 : 0.035)
                        OverlayHoverHighlight {
                            anchors.fill: parent
                            cornerRadius: 8
                        }
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        OverlaySymbol {
                            symbol: "person.crop.circle"
                            size: 20
                            color: OverlayTheme.brandMist
                        }
                        Text {
                            id: accountTitle
                            objectName: "settingsSidebarAccountTitle"
                            Layout.fillWidth: true
                            text: workspace.account !== null && workspace.account.isLoggedIn ? "Your account" : "Sign in"
                            color: OverlayTheme.textPrimary
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                        OverlaySymbol {
                            symbol: "chevron.right"
                            size: 10
                            color: OverlayTheme.textSecondary
                        }
                    }
                }
            }
        }
        Rectangle {
            visible: !view.embedded
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: OverlayTheme.border
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                visible: view.embedded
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
            // Standalone only: the page's symbol, title and subtitle, then a divider.
            RowLayout {
                objectName: "settingsTabHeader"
                visible: !view.embedded
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 24
                Layout.bottomMargin: 24
                spacing: 16
                Item {
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: 26
                    OverlaySymbol {
                        anchors.centerIn: parent
                        symbol: workspace.tabIcon
                        size: 16
                        color: OverlayTheme.textSecondary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        objectName: "settingsTabTitle"
                        text: workspace.tabTitle
                        textFormat: Text.PlainText
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: workspace.tabSubtitle
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 11
                    }
                }
            }
            Rectangle {
                visible: !view.embedded
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: OverlayTheme.border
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
                    // The meetings home as the host supplies it; the overlay gives it a page of its own.
                    case SettingsTab.Home:
                    case SettingsTab.GettingStarted: return view.homePage !== null ? view.homePage : guidePage
                    default: return guidePage
                    }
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
