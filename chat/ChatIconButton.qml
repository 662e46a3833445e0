import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A borderless icon button with the hover highlight and a tooltip; drawn faint while it cannot act.
// `actionEnabled` takes the place of `enabled`: the tooltip sits outside the button, so a button that
// cannot act still explains why on hover.
// API: symbol, help (tooltip; the accessible name unless `accessibleName` is set), iconSize, cornerRadius,
// actionEnabled (bool), signal clicked().
Item {
    id: control

    property string symbol
    property string help
    property string accessibleName: help
    property int iconSize: 13
    property real cornerRadius: 6
    property bool actionEnabled: true

    signal clicked()

    implicitWidth: 28
    implicitHeight: 28

    AbstractButton {
        id: button
        anchors.fill: parent
        enabled: control.actionEnabled
        hoverEnabled: true
        opacity: enabled ? 1 : 0.35
        Accessible.name: control.accessibleName
        onClicked: control.clicked()

        background: Rectangle {
            radius: control.cornerRadius
            color: Qt.rgba(1, 1, 1, button.hovered && button.enabled ? 0.08 : 0)
        }
        contentItem: Item {
            OverlaySymbol {
                anchors.centerIn: parent
                symbol: control.symbol
                size: control.iconSize
                color: Qt.rgba(1, 1, 1, 0.75)
            }
        }
    }
    OverlayTooltipArea {
        anchors.fill: parent
        text: control.help
    }
}
