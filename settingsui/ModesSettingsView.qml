import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Settingsui

// The meeting-types guide: the introduction, then each selectable meeting type with its description.
// Embedded (the workspace's page, whose header names it) it has no title bar; standing alone it has one
// with "Close", which asks the host to dismiss it.
Flickable {
    id: page

    property bool embedded: true
    signal dismissRequested()

    objectName: "modesGuide"
    contentHeight: column.implicitHeight + 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator {}

    ModesGuide { id: guide }

    Column {
        id: column
        x: 16
        y: 16
        width: page.width - 32
        spacing: 16

        Item {
            objectName: "modesGuideTitleBar"
            visible: !page.embedded
            width: parent.width
            height: visible ? closeButton.implicitHeight : 0
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: "Meeting types"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            QuilletButton {
                id: closeButton
                objectName: "modesGuideClose"
                anchors.right: parent.right
                text: "Close"
                onClicked: page.dismissRequested()
            }
        }
        Text {
            width: parent.width
            text: guide.introduction
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: OverlayTheme.textSecondary
            font.pixelSize: 13
        }
        Repeater {
            model: guide.entries

            delegate: Column {
                id: entry

                required property var modelData

                objectName: "modesGuideEntry_" + modelData.id
                width: column.width
                spacing: 16

                Column {
                    width: parent.width
                    spacing: 4
                    Text {
                        text: entry.modelData.name
                        textFormat: Text.PlainText
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    Text {
                        width: parent.width
                        text: entry.modelData.description
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 12
                    }
                }
                Rectangle {
                    visible: !entry.modelData.isLast
                    width: parent.width
                    height: 1
                    color: OverlayTheme.border
                }
            }
        }
    }
}
