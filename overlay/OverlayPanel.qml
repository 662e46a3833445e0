import QtQuick
import QtQuick.Window
import Quillet

Window {
    id: panel

    required property AppState appState

    objectName: "quillet-main"
    title: "Quillet"
    color: "#1B1D23"
    opacity: SettingsStore.windowOpacity
    minimumWidth: 360
    minimumHeight: 120

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: "#3A3F4B"
        border.width: 1
        radius: 12

        Image {
            id: logo
            source: "qrc:/images/AppLogo.svg"
            sourceSize: Qt.size(28, 28)
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 14
        }

        Text {
            text: "Quillet"
            color: "#F1F3F7"
            font.pixelSize: 15
            font.bold: true
            anchors.left: logo.right
            anchors.leftMargin: 10
            anchors.verticalCenter: logo.verticalCenter
        }

        Text {
            objectName: "statusLine"
            text: panel.appState.status
            textFormat: Text.PlainText
            color: "#C9CDD6"
            font.pixelSize: 13
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 3
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
        }
    }
}
