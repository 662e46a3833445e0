import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// The small "Grant access" button of a compact permission card: dark text on a mist pill that dims a
// little under the pointer and more while pressed.
AbstractButton {
    id: pill

    hoverEnabled: true
    leftPadding: 14
    rightPadding: 14
    topPadding: 7
    bottomPadding: 7
    font.pixelSize: 12
    font.weight: Font.Medium
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Text {
        text: pill.text
        textFormat: Text.PlainText
        font: pill.font
        color: OverlayTheme.brandOnyxDark
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 6
        color: OverlayTheme.brandMist
        opacity: pill.pressed ? 0.82 : pill.hovered ? 0.92 : 1
        Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
    }
}
