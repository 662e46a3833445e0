import QtQuick
import QtQuick.Templates as T
import Quillet.Overlay

// The kit's one-line text field: a dark fill with an outline of at least 3:1, a legible placeholder
// (`placeholderText`) and a mist outline while it has the keyboard.
T.TextField {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, 160)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    color: OverlayTheme.textPrimary
    selectionColor: OverlayTheme.brandMist
    selectedTextColor: OverlayTheme.brandOnyxDark
    placeholderTextColor: OverlayTheme.textMuted
    font.pixelSize: 13
    verticalAlignment: TextInput.AlignVCenter
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    Text {
        objectName: "placeholder"
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        textFormat: Text.PlainText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: control.length === 0 && control.preeditText.length === 0
    }

    background: Rectangle {
        implicitWidth: 160
        implicitHeight: 30
        radius: 6
        color: OverlayTheme.field
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? OverlayTheme.brandMist : OverlayTheme.controlOutline
    }
}
