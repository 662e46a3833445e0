import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Settingsui

// The switcher between the workspace's pages: one button per tab, the selected one filled.
Rectangle {
    id: control

    required property SettingsWorkspaceState workspace

    implicitHeight: 36
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.05)

    Row {
        id: row
        objectName: "settingsSegments"
        x: 4
        y: 4
        width: parent.width - 8
        spacing: 4

        Repeater {
            model: control.workspace.segmentTabs

            delegate: Button {
                id: segment

                required property var modelData
                readonly property bool selected: modelData.id === control.workspace.selectedTabId

                objectName: "settingsSegment_" + modelData.id
                width: (row.width - row.spacing * (control.workspace.segmentTabs.length - 1))
                       / control.workspace.segmentTabs.length
                height: 28
                hoverEnabled: true
                padding: 0
                Accessible.name: modelData.title
                Accessible.selected: selected
                onClicked: control.workspace.choose(modelData.tab)

                background: Rectangle {
                    radius: 8
                    color: segment.selected ? OverlayTheme.brandMist
                                            : Qt.rgba(1, 1, 1, segment.hovered ? 0.12 : 0)
                    Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutQuad } }
                }
                contentItem: Text {
                    text: segment.modelData.title
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: segment.selected ? OverlayTheme.brandOnyxDark : OverlayTheme.textPrimary
                }
            }
        }
    }
}
