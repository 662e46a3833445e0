import QtQuick
import QtQuick.Layouts
import Quillet.Overlay

// A confirmation drawn over the home: a dimmed backdrop, the title, the message and the buttons (the
// default property, in order). A click on the backdrop or Escape calls `dismissed`.
Rectangle {
    id: confirmation

    property string title
    property string message
    default property alias buttons: buttonRow.data

    signal dismissed()

    color: Qt.rgba(0, 0, 0, 0.55)
    z: 900
    focus: visible
    Keys.onEscapePressed: confirmation.dismissed()

    // Takes the pointer too: what lies under the backdrop is no longer hovered, and its tooltip goes.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onClicked: confirmation.dismissed()
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 360)
        height: box.implicitHeight + 32
        radius: 12
        color: OverlayTheme.brandOnyxLight
        border.color: OverlayTheme.border
        border.width: 1

        MouseArea { anchors.fill: parent } // keeps clicks on the box from dismissing

        ColumnLayout {
            id: box
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10
            Text {
                Layout.fillWidth: true
                text: confirmation.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textPrimary
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: confirmation.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textSecondary
                font.pixelSize: 13
            }
            Flow {
                id: buttonRow
                Layout.fillWidth: true
                Layout.topMargin: 6
                spacing: 8
            }
        }
    }
}
