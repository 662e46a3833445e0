import QtQuick
import QtQuick.Templates as T
import Quillet.Overlay

// The kit's number field with its step buttons (chevrons), on the same outlined dark fill as the kit's
// text field. Same API as the toolkit's spin box.
T.SpinBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, 84)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, 30)
    leftPadding: 8
    rightPadding: 8 + up.implicitIndicatorWidth
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    validator: IntValidator {
        bottom: Math.min(control.from, control.to)
        top: Math.max(control.from, control.to)
    }

    contentItem: TextInput {
        text: control.displayText
        font.pixelSize: 13
        color: OverlayTheme.textPrimary
        selectionColor: OverlayTheme.brandMist
        selectedTextColor: OverlayTheme.brandOnyxDark
        horizontalAlignment: Qt.AlignHCenter
        verticalAlignment: Qt.AlignVCenter
        readOnly: !control.editable
        validator: control.validator
        inputMethodHints: Qt.ImhDigitsOnly
    }

    up.indicator: Item {
        implicitWidth: 20
        x: control.width - width - 2
        y: 2
        height: control.height / 2 - 2
        OverlaySymbol {
            anchors.centerIn: parent
            symbol: "chevron.down"
            rotation: 180
            size: 9
            color: control.up.pressed ? OverlayTheme.textPrimary : OverlayTheme.textSecondary
        }
    }

    down.indicator: Item {
        implicitWidth: 20
        x: control.width - width - 2
        y: control.height / 2
        height: control.height / 2 - 2
        OverlaySymbol {
            anchors.centerIn: parent
            symbol: "chevron.down"
            size: 9
            color: control.down.pressed ? OverlayTheme.textPrimary : OverlayTheme.textSecondary
        }
    }

    background: Rectangle {
        implicitWidth: 84
        implicitHeight: 30
        radius: 6
        color: OverlayTheme.field
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? OverlayTheme.brandMist : OverlayTheme.controlOutline
    }
}
