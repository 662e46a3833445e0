import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Settingsui

// The account page: the signed-in profile and sign-out, or sign-in with the browser and account
// creation; the outcome of the last of them; the version and the manual update check.
Flickable {
    id: page

    required property SettingsAccountState account

    objectName: "settingsAccount"
    contentHeight: column.implicitHeight + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator {}

    Component.onCompleted: account.appear()

    ColumnLayout {
        id: column
        y: 8
        width: page.width
        spacing: 16

        SettingsCard {
            Layout.fillWidth: true
            visible: page.account.isLoggedIn

            RowLayout {
                width: parent.width
                height: 68
                spacing: 14
                Rectangle {
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    radius: 18
                    color: Qt.rgba(1, 1, 1, 0.08)
                    Accessible.ignored: true
                    OverlaySymbol {
                        anchors.centerIn: parent
                        symbol: "person"
                        size: 14
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        objectName: "accountProfileTitle"
                        Layout.fillWidth: true
                        text: page.account.profileTitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    Text {
                        objectName: "accountProfileEmail"
                        Layout.fillWidth: true
                        visible: page.account.showsProfileSubtitle
                        text: page.account.profileSubtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 12
                    }
                }
            }
        }

        Button {
            id: signOut
            objectName: "accountSignOutButton"
            visible: page.account.isLoggedIn
            enabled: !page.account.isBusy
            Layout.leftMargin: 8
            hoverEnabled: true
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            text: "Sign out"
            onClicked: page.account.signOut()
            background: OverlayHoverHighlight { cornerRadius: 8; enabled: signOut.enabled }
            contentItem: Row {
                spacing: 6
                opacity: signOut.enabled ? 1 : 0.5
                OverlaySymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "rectangle.portrait.and.arrow.right"
                    size: 13
                }
                Text {
                    text: signOut.text
                    textFormat: Text.PlainText
                    color: OverlayTheme.textPrimary
                    font.pixelSize: 13
                }
            }
        }

        SettingsCard {
            Layout.fillWidth: true
            visible: !page.account.isLoggedIn

            Column {
                width: parent.width
                topPadding: 12
                bottomPadding: 12
                Text {
                    text: "Quillet Cloud"
                    textFormat: Text.PlainText
                    color: OverlayTheme.textPrimary
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
                Text {
                    width: parent.width
                    topPadding: 4
                    text: page.account.signedOutExplanation
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 12
                }
                Row {
                    topPadding: 14
                    spacing: 10
                    enabled: !page.account.isBusy
                    QuilletButton {
                        objectName: "accountSignInButton"
                        kind: QuilletDesign.Primary
                        text: "Sign in with browser"
                        onClicked: page.account.signInWithBrowser()
                    }
                    QuilletButton {
                        objectName: "accountCreateButton"
                        text: "Create account"
                        onClicked: page.account.createAccount()
                    }
                }
            }
        }

        Text {
            objectName: "accountStatus"
            Layout.fillWidth: true
            visible: text.length > 0
            text: page.account.statusMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: page.account.statusIsError ? "#ff453a" : OverlayTheme.textSecondary
            font.pixelSize: 11
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.preferredHeight: 1
            color: OverlayTheme.border
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            Text {
                objectName: "accountVersion"
                text: page.account.versionText
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }
            Item { Layout.fillWidth: true }
            Button {
                id: updateCheck
                objectName: "accountCheckForUpdatesButton"
                enabled: page.account.updates.canCheckForUpdates
                hoverEnabled: true
                padding: 4
                text: "Check for updates"
                onClicked: page.account.updates.checkForUpdates()
                background: OverlayHoverHighlight { cornerRadius: 6; enabled: updateCheck.enabled }
                contentItem: Text {
                    text: updateCheck.text
                    textFormat: Text.PlainText
                    color: OverlayTheme.textPrimary
                    opacity: updateCheck.enabled ? 1 : 0.4
                    font.pixelSize: 12
                }
            }
        }
    }
}
