import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Interview
import Quillet.Home

// The meetings workspace's home: the header with the selected day and the New meeting control, the
// scheduled meetings of that day and those without a date, beside the month calendar.
// API: `calendar` (Component): the month calendar, given `selectedDate` (an ISO day) and `scheduledDates` and
// expected to write the chosen day back into `selectedDate`; without one, a day stepper stands in.
Item {
    id: workspace

    required property MeetingHomeModel home
    required property InterviewCoordinator interview
    required property Item dropdownHost
    property Component calendar: null

    objectName: "scheduledMeetingsWorkspace"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Column {
                spacing: 4
                Text {
                    text: "Scheduled meetings"
                    textFormat: Text.PlainText
                    color: OverlayTheme.textPrimary
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "workspaceSelectedDay"
                    text: workspace.home.headerDate
                    textFormat: Text.PlainText
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 12
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            QuilletButton {
                objectName: "returnToMeetingButton"
                visible: workspace.home.meetingLive
                text: "Return to meeting"
                onClicked: workspace.home.returnToMeeting()
            }
            NewMeetingControl {
                visible: !workspace.home.assistantSurface
                interview: workspace.interview
                dropdownHost: workspace.dropdownHost
                navigation: workspace.home.navigation
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 24

            ScrollView {
                id: meetingsScroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                contentWidth: availableWidth
                clip: true
                ScrollBar.vertical: OverlayScrollBar {
                    parent: meetingsScroll
                    x: meetingsScroll.width - width
                    y: meetingsScroll.topPadding
                    height: meetingsScroll.availableHeight
                }

                Column {
                    width: parent.width
                    spacing: 20

                    Column {
                        width: parent.width
                        spacing: 12
                        Text {
                            objectName: "workspaceDayHeading"
                            text: workspace.home.dayHeading
                            textFormat: Text.PlainText
                            color: OverlayTheme.textPrimary
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                        Rectangle {
                            objectName: "noMeetingsScheduled"
                            visible: workspace.home.day.count === 0
                            width: parent.width
                            height: 88
                            radius: 8
                            color: Qt.rgba(1, 1, 1, 0.025)
                            Text {
                                anchors.centerIn: parent
                                text: "No meetings scheduled"
                                textFormat: Text.PlainText
                                color: OverlayTheme.textSecondary
                                font.pixelSize: 13
                            }
                        }
                        Column {
                            objectName: "dayMeetings"
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: workspace.home.day
                                ScheduledMeetingCard {
                                    width: parent.width
                                    home: workspace.home
                                }
                            }
                        }
                    }

                    Column {
                        objectName: "undatedMeetings"
                        visible: workspace.home.undated.count > 0
                        width: parent.width
                        spacing: 12
                        Text {
                            text: "Without a date"
                            textFormat: Text.PlainText
                            color: OverlayTheme.textPrimary
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                        Repeater {
                            model: workspace.home.undated
                            ScheduledMeetingCard {
                                width: parent.width
                                home: workspace.home
                            }
                        }
                    }
                }
            }

            Loader {
                id: calendarSlot
                objectName: "calendarSlot"
                Layout.preferredWidth: 240
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                sourceComponent: workspace.calendar ? workspace.calendar : dayStepper
                onLoaded: {
                    if (item.selectedDate !== undefined && workspace.calendar) {
                        item.selectedDate = Qt.binding(() => workspace.home.selectedDay)
                        item.scheduledDates = Qt.binding(() => workspace.home.scheduledDates)
                    }
                }
                Connections {
                    target: workspace.calendar ? calendarSlot.item : null
                    ignoreUnknownSignals: true
                    function onSelectedDateChanged() {
                        workspace.home.selectedDay = calendarSlot.item.selectedDate
                    }
                }
            }
        }
    }

    Component {
        id: dayStepper
        Row {
            spacing: 8
            QuilletButton {
                objectName: "previousDayButton"
                text: "Previous day"
                onClicked: workspace.home.moveSelectedDay(-1)
            }
            QuilletButton {
                objectName: "nextDayButton"
                text: "Next day"
                onClicked: workspace.home.moveSelectedDay(1)
            }
        }
    }
}
