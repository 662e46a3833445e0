import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quillet.Account
import Quillet.Overlay

Window {
    id: welcome

    required property WelcomeWindowState state
    readonly property bool signingIn: BrowserAuthService.isWaiting

    objectName: "quillet-welcome"
    title: "Quillet"
    color: OverlayTheme.brandOnyx

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 56)
        ScrollBar.vertical: OverlayScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            anchors.centerIn: parent
            width: Math.min(parent.width - 56, 380)
            spacing: 0

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/images/AppLogo.svg"
                sourceSize: Qt.size(156, 156)
                fillMode: Image.PreserveAspectFit
                Accessible.name: "Quillet"
            }
            Item { width: 1; height: 28 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Welcome"
                color: OverlayTheme.brandChalk
                font.pixelSize: 36
                font.weight: Font.DemiBold
            }
            Item { width: 1; height: 16 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Your AI assistant, ready when you are."
                color: OverlayTheme.textSecondary
                font.pixelSize: 16
            }
            Item { width: 1; height: 32 }
            Button {
                id: signInButton
                objectName: "signInButton"
                width: parent.width
                height: 52
                enabled: !welcome.signingIn
                onClicked: AuthService.signInWithBrowser()
                Keys.onReturnPressed: if (enabled) clicked()
                focus: true
                contentItem: Item {
                    Row {
                        spacing: 8
                        anchors.centerIn: parent
                        ActivitySpinner {
                            visible: welcome.signingIn
                            width: 20
                            height: 20
                            color: OverlayTheme.brandOnyxDark
                        }
                        Text {
                            text: welcome.signingIn ? "Waiting for browser\u2026" : "Sign in or sign up"
                            color: OverlayTheme.brandOnyxDark
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: OverlayTheme.brandCoral
                    opacity: signInButton.hovered ? 0.9 : 1
                }
            }
            Item { width: 1; height: 16 }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Continue in your browser to securely sign in."
                color: OverlayTheme.textSecondary
                font.pixelSize: 14
            }
            Item { width: 1; height: 16; visible: cancelLink.visible }
            Text {
                id: cancelLink
                objectName: "cancelSignIn"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: welcome.signingIn
                text: "Cancel sign-in"
                color: OverlayTheme.brandMist
                font.pixelSize: 14
                font.underline: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: BrowserAuthService.cancelPendingSignIn()
                }
            }
            Item { width: 1; height: 16; visible: errorLine.visible }
            Text {
                id: errorLine
                objectName: "signInError"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: welcome.state.message.length > 0
                text: welcome.state.message
                textFormat: Text.PlainText
                color: "#FF6B6B"
                font.pixelSize: 13
                Accessible.name: welcome.state.messageAccessibleName
            }
            Item { width: 1; height: 8; visible: pageAddress.visible }
            OverlayCopyableText {
                id: pageAddress
                objectName: "pageAddress"
                width: parent.width
                visible: welcome.state.address.length > 0
                text: welcome.state.address
            }
            Item { width: 1; height: 16; visible: unlockButton.visible }
            QuilletButton {
                id: unlockButton
                objectName: "unlockKeyringButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: welcome.state.offersUnlock
                enabled: !welcome.state.unlocking
                text: welcome.state.unlockLabel
                onClicked: welcome.state.unlockKeyring()
            }
            Item { width: 1; height: 16; visible: settingsNotice.visible }
            SettingsFileNoticeView {
                id: settingsNotice
                width: parent.width
            }
            Item { width: 1; height: 36 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24
                Repeater {
                    model: ListModel {
                        ListElement { title: "Privacy"; page: "/privacy" }
                        ListElement { title: "Help"; page: "/support" }
                    }
                    Text {
                        id: siteLink
                        required property string title
                        required property string page
                        objectName: "siteLink" + title
                        text: title
                        color: OverlayTheme.brandMist
                        font.pixelSize: 14
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: welcome.state.openSitePage(siteLink.page)
                        }
                    }
                }
            }
        }
    }
}
