import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A text button of an answer's recovery row.
AbstractButton {
    id: control

    implicitWidth: label.implicitWidth + 12
    implicitHeight: 24
    hoverEnabled: true
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        radius: 6
        color: Qt.rgba(1, 1, 1, control.hovered && control.enabled ? 0.08 : 0)
    }
    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        color: OverlayTheme.textSecondary
        font.pixelSize: 12
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
