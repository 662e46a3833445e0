import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Home

// The assistant surface's home: the next two scheduled meetings, "View all" from three on, or a line
// saying nothing is scheduled.
Item {
    id: strip

    required property MeetingHomeModel home

    objectName: "upcomingMeetingsStrip"
    // The least height that keeps it whole, its title and what it lists, under however long a notice of the home.
    readonly property real leastHeight: column.implicitHeight + 2 * column.anchors.margins

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            OverlaySymbol {
                symbol: "calendar"
                size: 14
                color: OverlayTheme.textPrimary
            }
            Text {
                objectName: "upcomingMeetingsTitle"
                text: "Upcoming meetings"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 12 }
            ViewAllButton {
                id: viewAll
            }
        }

        Text {
            objectName: "noUpcomingMeetings"
            visible: strip.home.strip.count === 0
            Layout.fillWidth: true
            topPadding: 12
            bottomPadding: 12
            text: "No upcoming meetings"
            textFormat: Text.PlainText
            color: OverlayTheme.textSecondary
            font.pixelSize: 13
        }

        Flickable {
            visible: strip.home.strip.count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: cards.implicitHeight + 4
            contentWidth: cards.implicitWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: cards
                objectName: "upcomingCards"
                spacing: 12
                Repeater {
                    model: strip.home.strip
                    ScheduledMeetingCard {
                        width: 280
                        home: strip.home
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }
    }

    component ViewAllButton: Rectangle {
        objectName: "viewAllButton"
        visible: strip.home.showsViewAll
        implicitWidth: viewAllRow.implicitWidth + 20
        implicitHeight: 28
        radius: 6
        color: Qt.rgba(1, 1, 1, 0.06)
        border.color: OverlayTheme.border
        border.width: 1
        Accessible.role: Accessible.Button
        Accessible.name: "View all"
        signal clicked()
        onClicked: strip.home.showWorkspace()

        OverlayHoverHighlight {
            anchors.fill: parent
            cornerRadius: 6
            tooltip: "View all scheduled meetings"
        }
        Row {
            id: viewAllRow
            anchors.centerIn: parent
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "View all"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            OverlaySymbol {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                size: 10
                color: OverlayTheme.textPrimary
            }
        }
        TapHandler {
            onTapped: parent.clicked()
        }
    }
}
