import QtQuick
import Quillet.Overlay

// One day of the month grid: the number in a circle, filled when selected, outlined for today, ringed while
// the grid has keyboard focus, with a dot under it when meetings fall on the day.
Item {
    id: cell

    required property int day
    required property bool selected
    required property bool today
    required property bool hasMeetings
    required property bool keyboardFocused
    required property string accessibleName
    required property string accessibleValue
    readonly property color accent: OverlayTheme.brandMist

    signal clicked()

    implicitHeight: 34
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: accessibleValue
    Accessible.selected: selected

    Rectangle {
        id: circle
        width: 28
        height: 28
        anchors.horizontalCenter: parent.horizontalCenter
        radius: 14
        color: cell.selected ? cell.accent : Qt.rgba(1, 1, 1, hover.hovered ? 0.1 : 0)
        border.width: cell.today && !cell.selected ? 1 : 0
        border.color: cell.accent
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }

        Text {
            anchors.centerIn: parent
            text: cell.day
            font.pixelSize: 12
            font.weight: cell.selected || cell.today ? Font.DemiBold : Font.Normal
            color: cell.selected ? OverlayTheme.brandOnyxDark : cell.today ? cell.accent : OverlayTheme.textPrimary
        }
        Rectangle {
            anchors.centerIn: parent
            width: 32
            height: 32
            radius: 16
            visible: cell.keyboardFocused
            color: "transparent"
            border.width: 2
            border.color: OverlayTheme.brandMist
        }
        Rectangle {
            width: 4
            height: 4
            radius: 2
            visible: cell.hasMeetings
            color: OverlayTheme.brandCoral
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.bottom
            anchors.topMargin: 1
        }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: cell.clicked() }
}
