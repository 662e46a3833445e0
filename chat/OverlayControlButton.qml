import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A glyph with its caption, as the window controls and the toolbar show them; `isOpen` marks a control
// whose state is on. Captions can be hidden, the title then shows as a tooltip.
AbstractButton {
    id: control

    property string symbol
    property bool showsCaption: true
    property bool isOpen: false
    property color glyphColor: isOpen ? OverlayTheme.brandMist : OverlayTheme.textSecondary

    implicitHeight: 28
    implicitWidth: row.implicitWidth + 12
    hoverEnabled: true
    opacity: enabled ? 1 : 0.4
    Accessible.name: text

    background: Rectangle {
        radius: 6
        color: control.isOpen ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(1, 1, 1, control.hovered && control.enabled ? 0.08 : 0)
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5
            OverlaySymbol {
                anchors.verticalCenter: parent.verticalCenter
                symbol: control.symbol
                size: 14
                visible: control.symbol.length > 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.showsCaption
                text: control.text
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }
        }
    }

    OverlayTooltipArea {
        anchors.fill: parent
        text: control.showsCaption ? "" : control.text
    }
}
