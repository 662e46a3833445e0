import QtQuick
import QtQuick.Controls
import Quillet.Meetingsetup
import Quillet.Overlay

// The searchable zone list: the current and recent zones first while nothing is searched, then every zone
// matching the search by name or offset. A click chooses the zone; the host closes the chooser.
Column {
    id: chooser

    required property MeetingTimeZoneChooserModel zones

    // Each opening starts at the header with the search focused (so that Escape reaches the host).
    function present() {
        list.positionViewAtBeginning()
        search.forceActiveFocus()
    }

    objectName: "timeZoneChooser"
    width: 340
    padding: 16
    spacing: 12

    Text {
        text: "Choose time zone"
        color: OverlayTheme.textPrimary
        font.pixelSize: 15
    }
    OverlayTextField {
        id: search
        objectName: "timeZoneSearch"
        width: chooser.width - 32
        placeholderText: "Search city or GMT offset"
        text: chooser.zones.query
        onTextEdited: chooser.zones.query = text
    }
    ListView {
        id: list
        objectName: "timeZoneList"
        width: chooser.width - 32
        height: 240
        clip: true
        spacing: 4
        model: chooser.zones.matchRows
        ScrollBar.vertical: OverlayScrollBar { policy: ScrollBar.AlwaysOn }

        header: Column {
            width: list.width
            spacing: 4
            bottomPadding: 4
            Text {
                visible: chooser.zones.showsRecent
                text: "Current & recent"
                color: OverlayTheme.textSecondary
                font.pixelSize: 11
            }
            Repeater {
                model: chooser.zones.showsRecent ? chooser.zones.recentRows : []
                delegate: zoneRow
            }
            Rectangle {
                visible: chooser.zones.showsRecent
                width: parent.width
                height: 1
                color: OverlayTheme.brandBorder
            }
            Text {
                visible: chooser.zones.showsRecent
                text: "All time zones"
                color: OverlayTheme.textSecondary
                font.pixelSize: 11
            }
            Text {
                objectName: "noMatchingZones"
                visible: list.count === 0
                topPadding: 8
                bottomPadding: 8
                text: "No matching time zones"
                color: OverlayTheme.textSecondary
            }
        }
        delegate: zoneRow
    }

    Component {
        id: zoneRow
        ItemDelegate {
            required property var modelData
            objectName: "zone-" + modelData.id
            width: list.width
            padding: 6
            onClicked: chooser.zones.choose(modelData.id)
            background: Rectangle {
                radius: 6
                color: Qt.rgba(1, 1, 1, parent.hovered ? 0.1 : 0)
            }
            contentItem: Row {
                spacing: 8
                Column {
                    width: parent.width - 24
                    spacing: 2
                    Text {
                        text: modelData.name
                        textFormat: Text.PlainText
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 13
                    }
                    Text {
                        text: modelData.offset
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 11
                    }
                }
                OverlaySymbol {
                    visible: modelData.checked
                    symbol: "checkmark"
                    size: 12
                    color: OverlayTheme.textPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
