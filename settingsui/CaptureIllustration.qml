import QtQuick
import Quillet.Overlay

// The Capture & Solve picture of the quick guide: a mock screen with a dashed selection box, and the
// caption pill below it. Static, and hidden from screen readers.
Rectangle {
    id: root

    property string caption

    height: column.implicitHeight + 20
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.025)
    Accessible.ignored: true

    Column {
        id: column
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 8

        Rectangle {
            width: parent.width
            height: 78
            radius: 6
            color: OverlayTheme.brandOnyxDark
            clip: true

            Column {
                x: 10
                y: 10
                spacing: 5
                Row {
                    spacing: 4
                    bottomPadding: 2
                    Repeater {
                        model: 3
                        Rectangle { width: 5; height: 5; radius: 2.5; color: OverlayTheme.brandBorder }
                    }
                }
                Repeater {
                    model: [150, 120, 150, 90]
                    Rectangle {
                        required property int modelData
                        width: modelData
                        height: 5
                        radius: 2
                        color: OverlayTheme.brandOnyxMuted
                    }
                }
            }
            // Painted rather than a Shape: the software scene graph draws a Shape scrolled wholly out of the
            // guide's clip over the header above it.
            PanelOutline {
                x: 30
                y: 24
                width: 150
                height: 34
                radius: 3
                inset: 0.5
                lineWidth: 1
                dashPattern: [3, 2]
                capStyle: Qt.FlatCap
                color: OverlayTheme.brandMist
            }
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: label.implicitWidth + 20
            height: label.implicitHeight + 8
            radius: height / 2
            color: OverlayTheme.brandOnyxLight
            border.width: 1
            border.color: Qt.rgba(OverlayTheme.brandBorder.r, OverlayTheme.brandBorder.g, OverlayTheme.brandBorder.b,
                                  0.6)
            Text {
                id: label
                anchors.centerIn: parent
                text: root.caption
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 10
                font.weight: Font.Medium
            }
        }
    }
}
