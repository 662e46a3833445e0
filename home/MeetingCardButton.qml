import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Home
import Quillet.Platform

// One button of a meeting card: the text "Start", or an icon (Edit, Delete) in a 24-point square.
// API: kind (MeetingHomeRules.CardButtonKind), text, symbol ("" for a text button), tooltip.
AbstractButton {
    id: button

    property int kind: MeetingHomeRules.Start
    property string symbol
    property string tooltip
    readonly property bool highlighted: MeetingHomeLook.highlighted(enabled, hovered, visualFocus, down)
    readonly property color foreground: MeetingHomeLook.foreground(kind, highlighted)
    readonly property bool isStart: kind === MeetingHomeRules.Start

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: isStart ? label.implicitWidth + 20 : 24
    implicitHeight: isStart ? 26 : 24
    opacity: enabled ? 1 : 0.45
    Accessible.name: text

    background: Rectangle {
        radius: 6
        color: Qt.rgba(1, 1, 1, MeetingHomeLook.fillOpacity(button.kind, button.down, button.highlighted))
        border.width: button.visualFocus && button.enabled ? 2 : 1
        border.color: button.visualFocus && button.enabled ? OverlayTheme.brandMist
                                                          : button.isStart ? OverlayTheme.border : "transparent"
        // The highlight eases in and out, unless the desktop asks for less motion.
        Behavior on color {
            enabled: !ReduceMotionWatcher.reduceMotion
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }
    contentItem: Item {
        Text {
            id: label
            visible: button.isStart
            anchors.centerIn: parent
            text: button.text
            textFormat: Text.PlainText
            color: button.foreground
            font.pixelSize: 12
            font.weight: Font.Medium
        }
        OverlaySymbol {
            visible: !button.isStart
            anchors.centerIn: parent
            symbol: button.symbol
            size: 12
            color: button.foreground
        }
    }
    OverlayTooltipArea {
        anchors.fill: parent
        text: button.tooltip
    }
}
