import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A button with the product look: primary (mist), secondary (white glass) or accent (coral), optionally
// destructive, in the usual control sizes.
Button {
    id: control

    property int kind: QuilletDesign.Secondary
    property int controlSize: QuilletDesign.Regular
    property bool destructive: false
    readonly property buttonLook look: QuilletDesign.buttonLook(kind, destructive, down, hovered, enabled,
                                                                visualFocus, controlSize, false)

    implicitHeight: look.minimumHeight
    leftPadding: look.horizontalPadding
    rightPadding: look.horizontalPadding
    topPadding: 0
    bottomPadding: 0
    opacity: look.opacity
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        color: control.look.label
        font.pixelSize: control.look.fontSize
        font.weight: Font.Medium
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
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
