import QtQuick
import QtQuick.Window
import Quillet.Overlay

// An alert of the overlay, in a small dialog window of its own above the panel: the panel may be the
// 48-point pill or collapsed to its toolbar, where a dialog drawn inside it would not fit.
// API: title, message (plain text), shown (bool: the alert is up while true), owner (the panel's
// Window), buttons (the default property: the buttons, last one the default), signal dismissed() when
// the window manager closes it or Escape is pressed. A button's action hides the alert through `shown`.
Window {
    id: alert

    property string message
    property bool shown: false
    property Window owner: null
    default property alias buttons: buttonRow.data

    signal dismissed()

    transientParent: owner
    // A fixed-size dialog: title and close only, no minimise or maximise.
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint | Qt.WindowStaysOnTopHint
    modality: Qt.ApplicationModal
    color: OverlayTheme.brandOnyxDark
    width: 420
    height: content.implicitHeight + 40
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    visible: shown

    // Centred over the panel, kept on its screen.
    onShownChanged: if (shown && owner) {
        const area = owner.screen
        const left = owner.x + (owner.width - width) / 2
        const top = owner.y + Math.max(0, (owner.height - height) / 2)
        x = Math.max(area.virtualX, Math.min(left, area.virtualX + area.width - width))
        y = Math.max(area.virtualY, Math.min(top, area.virtualY + area.height - height))
        requestActivate()
    }
    onClosing: close => {
        close.accepted = false
        alert.dismissed()
    }

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: alert.dismissed()
    }

    Column {
        id: content
        x: 20
        y: 20
        width: alert.width - 40
        spacing: 12

        Text {
            width: parent.width
            text: alert.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: OverlayTheme.textPrimary
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            bottomPadding: 6
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: OverlayTheme.textSecondary
            font.pixelSize: 13
        }
        Row {
            id: buttonRow
            x: parent.width - width
            spacing: 8
        }
    }
}
