import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A labelled switch row of the library page.
Switch {
    id: control

    width: parent ? parent.width : implicitWidth
    leftPadding: 0
    contentItem: Text {
        leftPadding: control.indicator.width + 8
        text: control.text
        textFormat: Text.PlainText
        color: OverlayTheme.textPrimary
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
    indicator: Rectangle {
        x: control.leftPadding
        y: (control.height - height) / 2
        implicitWidth: 36
        implicitHeight: 20
        radius: 10
        color: control.checked ? OverlayTheme.brandMist : Qt.rgba(1, 1, 1, 0.15)
        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 16
            height: 16
            radius: 8
            color: control.checked ? OverlayTheme.brandOnyxDark : OverlayTheme.textPrimary
        }
    }
}
