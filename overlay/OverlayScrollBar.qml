import QtQuick
import QtQuick.Templates as T
import Quillet.Overlay

// The kit's scroll bar: a slim white handle at low opacity that grows stronger under the pointer or
// while dragged, shown only while there is something to scroll.
T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    visible: policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height
    hoverEnabled: true

    contentItem: Rectangle {
        implicitWidth: control.interactive ? 6 : 2
        implicitHeight: control.interactive ? 6 : 2
        radius: width / 2
        color: Qt.rgba(1, 1, 1, control.pressed ? 0.55 : control.hovered ? 0.42 : 0.3)
        opacity: control.policy === T.ScrollBar.AlwaysOn || (control.size < 1.0 && control.active) ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
