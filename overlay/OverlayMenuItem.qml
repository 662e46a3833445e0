import QtQuick
import QtQuick.Templates as T
import Quillet.Overlay

// A row of the kit's context menu (OverlayMenu): its text as written ("&" is not a mnemonic) on one line, a
// white glass highlight under the pointer or keyboard, dimmed when disabled, red when `destructive`.
T.MenuItem {
    id: control

    property bool destructive: false

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        color: OverlayKit.menuRowLabel(control.enabled, control.destructive)
        font.pixelSize: 13
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 26
        radius: 6
        color: control.highlighted && control.enabled ? OverlayTheme.glassSurfaceStrong : "transparent"
    }
}
