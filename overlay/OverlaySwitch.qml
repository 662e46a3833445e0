import QtQuick
import QtQuick.Templates as T
import Quillet.Overlay

// The kit's on/off switch and its label: a mist track when on, an outlined dark track when off, so both
// states read on the dark panel. The label is shown as written ("&" is not a mnemonic).
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 2
    spacing: 8
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    indicator: Rectangle {
        objectName: "switchTrack"
        implicitWidth: 34
        implicitHeight: 20
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? OverlayTheme.brandMist
                               : (control.hovered ? OverlayTheme.brandOnyxMuted : OverlayTheme.field)
        border.width: 1
        border.color: control.checked ? OverlayTheme.brandMist : OverlayTheme.controlOutline

        Rectangle {
            objectName: "switchKnob"
            width: 14
            height: 14
            radius: 7
            y: 3
            x: control.checked ? parent.width - width - 3 : 3
            color: control.checked ? OverlayTheme.brandOnyxDark : OverlayTheme.textSecondary
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutQuad } }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: parent.radius + 2
            color: "transparent"
            visible: control.visualFocus
            border.color: OverlayTheme.brandMist
            border.width: 2
        }
    }

    contentItem: Text {
        leftPadding: control.text.length > 0 ? control.indicator.width + control.spacing : control.indicator.width
        text: control.text
        textFormat: Text.PlainText
        color: OverlayTheme.textPrimary
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
    }
}
