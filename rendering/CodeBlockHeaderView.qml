import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Rendering

// The strip above a code block: the language label and the Copy button.
Item {
    id: header

    required property CodeBlockModel block
    // The block's corner radius: the strip's background follows it at the top.
    property real topCornerRadius: 0

    implicitHeight: row.implicitHeight + 14

    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + header.topCornerRadius
            radius: header.topCornerRadius
            color: Qt.rgba(1, 1, 1, 0.04)
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(1, 1, 1, 0.06)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 7
        anchors.bottomMargin: 7

        Rectangle {
            implicitWidth: label.implicitWidth + 16
            implicitHeight: label.implicitHeight + 6
            radius: height / 2
            color: header.block.languageInCapsule ? Qt.rgba(1, 1, 1, 0.07) : "transparent"

            Text {
                id: label
                objectName: "languageLabel"
                anchors.centerIn: parent
                text: header.block.languageLabel
                textFormat: Text.PlainText
                font.family: MessageTypography.monospaceFamily
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: OverlayTheme.textMuted
            }
        }

        Item {
            Layout.fillWidth: true
        }

        Item {
            id: copyButton
            objectName: "copyButton"
            implicitWidth: copyContent.implicitWidth + 18
            implicitHeight: copyContent.implicitHeight + 8

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: Qt.rgba(1, 1, 1, hover.hovered && copyButton.enabled ? 0.12 : 0)
            }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: header.block.copyFill
            }
            Row {
                id: copyContent
                anchors.centerIn: parent
                spacing: 4
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    sourceSize: Qt.size(22, 22)
                    source: header.block.copyIcon
                }
                Text {
                    objectName: "copyLabel"
                    text: header.block.copyLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: header.block.copyForeground
                }
            }
            HoverHandler {
                id: hover
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: header.block.copy()
            }
        }
    }
}
