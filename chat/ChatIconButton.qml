import QtQuick
import QtQuick.Controls
import Quillet

// A borderless icon button with the hover highlight and a tooltip; drawn faint while disabled.
AbstractButton {
    id: control

    property string symbol
    property string help
    property int iconSize: 13
    property real cornerRadius: 6

    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    opacity: enabled ? 1 : 0.35
    Accessible.name: help


    background: Rectangle {
        radius: control.cornerRadius
        color: Qt.rgba(1, 1, 1, control.hovered && control.enabled ? 0.08 : 0)
    }
    contentItem: Item {
        OverlayTooltipArea {
            anchors.fill: parent
            text: control.help
        }
        Image {
            anchors.centerIn: parent
            source: SymbolIcons.source(control.symbol)
            sourceSize: Qt.size(control.iconSize, control.iconSize)
            width: control.iconSize
            height: control.iconSize
            opacity: 0.75
        }
    }
}
