import QtQuick
import QtQuick.Controls
import Quillet.Meetingsetup
import Quillet.Overlay

// The meeting's day on a month grid and its hour and minute in spin boxes, all in the meeting's own zone:
// the form turns them into the instant. Given a width too narrow for both, the time goes under the grid.
Flow {
    id: picker

    required property MeetingSetupFormState form

    spacing: 16

    MeetingMonthCalendar {
        id: calendar
        objectName: "meetingDateCalendar"
        selectedDate: picker.form.scheduledDay
        onPicked: isoDay => picker.form.setScheduledDay(isoDay)
    }
    Column {
        spacing: 6
        Text {
            text: "Time"
            color: OverlayTheme.textSecondary
            font.pixelSize: 11
        }
        Row {
            spacing: 4
            OverlaySpinBox {
                id: hour
                objectName: "meetingHour"
                from: 0
                to: 23
                editable: true
                value: picker.form.hour
                textFromValue: (value, locale) => String(value).padStart(2, "0")
                Accessible.name: "Hour"
                onValueModified: picker.form.setScheduledClock(value, minute.value)
            }
            Text {
                text: ":"
                color: OverlayTheme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            OverlaySpinBox {
                id: minute
                objectName: "meetingMinute"
                from: 0
                to: 59
                editable: true
                value: picker.form.minute
                textFromValue: (value, locale) => String(value).padStart(2, "0")
                Accessible.name: "Minute"
                onValueModified: picker.form.setScheduledClock(hour.value, value)
            }
        }
    }
}
