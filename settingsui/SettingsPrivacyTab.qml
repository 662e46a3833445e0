import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Permissions
import Quillet.Settingsui

// The privacy page: what Quillet accesses, the live permission cards with the way into the setup
// window, and what happens to the user's data.
Flickable {
    id: page

    required property SettingsPrivacyState privacy
    property bool meetingListening: false
    property bool systemAudioActive: false

    objectName: "settingsPrivacy"
    contentHeight: column.implicitHeight + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    // Kept fresh once a second while on screen.
    Component.onCompleted: privacy.shown = true
    Component.onDestruction: privacy.shown = false

    // When the policy's page does not open, the line under its link (with the address to open by hand, below the
    // fold on a short panel) is scrolled into sight, and kept there while the page lays it out, until the user
    // scrolls.
    property bool revealsLinkProblem: false
    function revealLinkProblem() {
        if (!revealsLinkProblem || !linkProblem.visible) return
        const top = linkProblem.mapToItem(contentItem, 0, 0).y
        contentY = OverlayKit.scrollToReveal(contentY, height, contentHeight, top, top + linkProblem.height + 8)
    }
    onContentHeightChanged: revealLinkProblem()
    onMovementStarted: revealsLinkProblem = false
    Connections {
        target: page.privacy
        function onPrivacyLinkFailed() {
            page.revealsLinkProblem = true
            page.revealLinkProblem()
        }
    }

    ColumnLayout {
        id: column
        y: 8
        width: page.width
        spacing: 16

        SettingsCard {
            Layout.fillWidth: true
            title: page.privacy.accessTitle

            TrustPanelView {
                objectName: "trustPanel"
                width: parent.width
                topPadding: 4
                bottomPadding: 4
                meetingListening: page.meetingListening
                systemAudioActive: page.systemAudioActive
            }
        }

        SettingsCard {
            Layout.fillWidth: true
            title: page.privacy.permissionTitle

            Repeater {
                model: page.privacy.orderedCards

                delegate: Column {
                    id: cardRow

                    required property PermissionCardModel modelData
                    required property int index

                    width: parent ? parent.width : 0
                    Rectangle {
                        visible: cardRow.index > 0
                        width: parent.width
                        height: 1
                        color: OverlayTheme.border
                    }
                    PermissionCardView {
                        objectName: "privacyCard_" + cardRow.modelData.cardId
                        width: parent.width
                        card: cardRow.modelData
                        onPillClicked: page.privacy.openCard(cardRow.modelData)
                    }
                }
            }
            Item {
                visible: page.privacy.showsSetupButton
                width: parent.width
                height: visible ? setup.implicitHeight + 16 : 0
                QuilletButton {
                    id: setup
                    objectName: "privacySetupButton"
                    y: 8
                    kind: QuilletDesign.Primary
                    text: page.privacy.setupLabel
                    onClicked: page.privacy.openSetup()
                }
            }
        }

        SettingsCard {
            Layout.fillWidth: true
            title: page.privacy.dataTitle

            Column {
                width: parent.width
                topPadding: 8
                bottomPadding: 8
                spacing: 12
                Repeater {
                    model: [page.privacy.audioStatement, page.privacy.searchStatement]
                    Text {
                        required property string modelData
                        width: parent.width
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 11
                    }
                }
                Button {
                    id: policy
                    objectName: "privacyPolicyLink"
                    visible: page.privacy.showsPrivacyLink
                    width: parent.width
                    hoverEnabled: true
                    padding: 0
                    text: page.privacy.privacyLinkLabel
                    Accessible.description: page.privacy.privacyLinkHint
                    onClicked: page.privacy.openPrivacyPolicy()
                    background: Item {}
                    contentItem: RowLayout {
                        Text {
                            text: policy.text
                            textFormat: Text.PlainText
                            color: OverlayTheme.brandMist
                            font.pixelSize: 13
                        }
                        Item { Layout.fillWidth: true }
                        OverlaySymbol {
                            symbol: "arrow.up.right.square"
                            size: 13
                            color: OverlayTheme.textSecondary
                        }
                    }
                }
                Text {
                    id: linkProblem
                    objectName: "privacyLinkProblem"
                    visible: text.length > 0
                    width: parent.width
                    text: page.privacy.privacyLinkProblem
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 11
                }
            }
        }
    }
}
