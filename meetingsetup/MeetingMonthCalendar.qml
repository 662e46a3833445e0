import QtQuick
import QtQuick.Controls
import Quillet.Meetingsetup
import Quillet.Overlay

// A month of day cells under the month's name and two month buttons. The arrows, Page Up and Page Down,
// Ctrl+Up and Ctrl+Down move the selection while the grid has focus. `picked` reports a day the user chose.
Column {
    id: calendar

    property alias model: calendarState
    property alias selectedDate: calendarState.selectedDate
    property alias scheduledDates: calendarState.scheduledDates
    readonly property alias gridFocused: grid.activeFocus

    signal picked(string isoDay)

    // Picking rebuilds every cell, the clicked one included: the rest runs here, outside the cell.
    function choose(isoDay) {
        grid.forceActiveFocus();
        calendarState.pick(isoDay);
        picked(isoDay);
    }

    objectName: "scheduled-meetings-calendar"
    width: 240
    spacing: 12

    MeetingMonthCalendarModel { id: calendarState }

    Row {
        width: parent.width
        spacing: 4
        Text {
            id: monthTitle
            objectName: "calendarMonthTitle"
            width: parent.width - 56
            text: calendarState.monthTitle
            textFormat: Text.PlainText
            color: OverlayTheme.textPrimary
            font.pixelSize: 14
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
        Repeater {
            model: [{ name: "previousMonth", label: "Previous month", offset: -1 },
                    { name: "nextMonth", label: "Next month", offset: 1 }]
            delegate: OverlayToolbarButton {
                required property var modelData
                objectName: modelData.name
                title: modelData.label
                symbol: "chevron.right"
                iconOnly: true
                rotation: modelData.offset < 0 ? 180 : 0
                focusPolicy: Qt.NoFocus
                onClicked: calendarState.showAdjacentMonth(modelData.offset)
                // The second click of a quick pair arrives as a double click only: it turns a month too.
                onDoubleClicked: calendarState.showAdjacentMonth(modelData.offset)
            }
        }
    }

    Grid {
        id: grid
        objectName: "calendarGrid"
        width: parent.width
        columns: 7
        rowSpacing: 4
        activeFocusOnTab: true
        Accessible.name: "Meeting dates"
        Accessible.description: "Use arrow keys to select a date, or Page Up and Page Down to change month"

        Keys.onPressed: event => {
            event.accepted = calendarState.handleKey(event.key, event.modifiers);
            if (event.accepted) calendar.picked(calendarState.selectedDate);
        }

        Repeater {
            model: calendarState.weekdayLabels
            delegate: Text {
                required property string modelData
                width: grid.width / 7
                height: 20
                text: modelData
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: OverlayTheme.textSecondary
                font.pixelSize: 11
                font.weight: Font.Medium
                Accessible.ignored: true
            }
        }
        Repeater {
            model: calendarState.cells
            delegate: Item {
                id: slot
                required property var modelData
                width: grid.width / 7
                height: 34
                Accessible.ignored: modelData.blank

                MeetingCalendarDay {
                    objectName: slot.modelData.blank ? "" : "day-" + slot.modelData.iso
                    anchors.fill: parent
                    visible: !slot.modelData.blank
                    day: slot.modelData.day || 0
                    selected: !!slot.modelData.selected
                    today: !!slot.modelData.today
                    hasMeetings: !!slot.modelData.hasMeetings
                    keyboardFocused: grid.activeFocus && !!slot.modelData.selected
                    accessibleName: slot.modelData.accessibleName || ""
                    accessibleValue: slot.modelData.accessibleValue || ""
                    onClicked: calendar.choose(slot.modelData.iso)
                }
            }
        }
    }
}
