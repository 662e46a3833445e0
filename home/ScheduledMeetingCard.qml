import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Home

// One scheduled meeting: the time badge, title, meeting type and documents, and Edit, Delete and Start.
// The strip's cards show the date and the countdown; the workspace's the zone abbreviation.
Rectangle {
    id: card

    required property MeetingHomeModel home
    required property string meetingId
    required property string title
    required property string modeName
    required property bool hasDate
    required property string badgeTime
    required property string badgeSecondLine
    required property string countdown
    required property int documentCount

    objectName: "scheduledMeetingCard"
    implicitHeight: Math.max(72, row.implicitHeight + 24)
    radius: 8
    color: Qt.rgba(1, 1, 1, 0.035)
    border.color: Qt.rgba(1, 1, 1, 0.06)
    border.width: 1

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Column {
            Layout.preferredWidth: 64
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            Text {
                objectName: "cardBadgeTime"
                text: card.badgeTime
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: card.hasDate ? 13 : 12
                font.weight: Font.Medium
            }
            Text {
                objectName: "cardBadgeSecondLine"
                visible: card.hasDate
                text: card.badgeSecondLine
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.preferredHeight: 32
            color: OverlayTheme.border
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: card.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: OverlayTheme.textPrimary
                font.pixelSize: 13
                font.weight: Font.Medium
                OverlayTooltipArea { anchors.fill: parent; text: card.title }
            }
            Text {
                objectName: "cardMode"
                Layout.fillWidth: true
                text: card.modeName.toUpperCase()
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: OverlayTheme.textSecondary
                font.pixelSize: 11
                font.weight: Font.Medium
                font.letterSpacing: 0.4
                Accessible.name: "Mode: " + card.modeName
            }
            Row {
                spacing: 8
                // From the data, not the children's effective visibility, which stays false once this row hides.
                visible: (card.home.assistantSurface && card.hasDate) || card.documentCount > 0
                Text {
                    id: countdownText
                    objectName: "cardCountdown"
                    visible: card.home.assistantSurface && card.hasDate
                    text: card.countdown
                    textFormat: Text.PlainText
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 12
                }
                Row {
                    id: documents
                    objectName: "cardDocuments"
                    visible: card.documentCount > 0
                    spacing: 3
                    OverlaySymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "paperclip"
                        size: 11
                        color: OverlayTheme.textSecondary
                    }
                    Text {
                        text: Number(card.documentCount).toLocaleString(Qt.locale(), "f", 0)
                        textFormat: Text.PlainText
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 12
                        OverlayTooltipArea { anchors.fill: parent; text: "Attached documents" }
                    }
                }
            }
        }

        Column {
            Layout.alignment: Qt.AlignVCenter
            spacing: 8
            Row {
                anchors.right: parent.right
                spacing: 4
                MeetingCardButton {
                    objectName: "editMeetingButton"
                    kind: MeetingHomeRules.Edit
                    symbol: "pencil"
                    tooltip: "Edit meeting"
                    text: "Edit " + card.title
                    enabled: !card.home.meetingLive
                    onClicked: card.home.editMeeting(card.meetingId)
                }
                MeetingCardButton {
                    objectName: "deleteMeetingButton"
                    kind: MeetingHomeRules.Delete
                    symbol: "trash"
                    tooltip: "Delete meeting"
                    text: "Delete " + card.title
                    onClicked: card.home.requestDelete(card.meetingId)
                }
            }
            MeetingCardButton {
                objectName: "startMeetingButton"
                anchors.right: parent.right
                kind: MeetingHomeRules.Start
                text: "Start"
                enabled: !card.home.meetingLive
                onClicked: card.home.startMeeting(card.meetingId)
            }
        }
    }
}
