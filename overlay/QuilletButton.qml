import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A button with the product look: primary (mist), secondary (white glass) or accent (coral), optionally
// destructive, in the usual control sizes, with an optional symbol before its label. The label is shown
// as written ("&" is not a mnemonic).
Button {
    id: control

    property int kind: QuilletDesign.Secondary
    property int controlSize: QuilletDesign.Regular
    property bool destructive: false
    property string symbol // a symbol before the label, in the label's colour ("" for none)
    property bool leadingAligned: false // symbol and label at the leading edge rather than centred
    readonly property buttonLook look: QuilletDesign.buttonLook(kind, destructive, down, hovered, enabled,
                                                                visualFocus, controlSize, false)

    implicitHeight: look.minimumHeight
    leftPadding: look.horizontalPadding
    rightPadding: look.horizontalPadding
    topPadding: 0
    bottomPadding: 0
    opacity: look.opacity
    hoverEnabled: true

    contentItem: Item {
        readonly property real symbolRoom: icon.visible ? icon.width + 6 : 0
        implicitWidth: symbolRoom + label.implicitWidth
        implicitHeight: label.implicitHeight
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: control.leadingAligned ? 0 : (parent.width - width) / 2
            spacing: 6
            OverlaySymbol {
                id: icon
                objectName: "buttonSymbol"
                anchors.verticalCenter: parent.verticalCenter
                visible: control.symbol.length > 0
                symbol: control.symbol
                size: control.look.fontSize
                color: control.look.label
            }
            Text {
                id: label
                width: Math.min(implicitWidth, control.availableWidth - parent.parent.symbolRoom)
                text: control.text
                textFormat: Text.PlainText
                color: control.look.label
                font.pixelSize: control.look.fontSize
                font.weight: Font.Medium
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    background: Item {
        implicitHeight: control.look.minimumHeight
        Rectangle {
            anchors.fill: parent
            radius: control.look.radius
            color: control.look.fill
            border.color: control.look.border
            border.width: control.look.borderWidth
            Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: control.look.radius + 2
            color: "transparent"
            border.color: control.look.focusRing
            border.width: control.look.focusRingWidth
        }
    }
}
