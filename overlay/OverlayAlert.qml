import QtQuick
import QtQuick.Window
import Quillet.Overlay

// A modal alert of the app in a small dialog window of its own above the overlay: the panel may be the
// 48-point pill or collapsed to its toolbar, where a dialog drawn inside it would not fit. The kit draws the
// whole window (OverlayWindowChrome): a window manager's frame would offer minimising, and some ignore the
// hints that ask them not to; minimising an alert takes the overlay it belongs to with it.
// API: title, message (plain text), shown (bool: the alert is up while true), owner (the overlay's Window, or
// null), ownerHeader (the height at the owner's top, its header, that the alert leaves in sight), buttons
// (the default property: the buttons in order; Return presses the default one, see
// OverlayKit.alertDefaultButton), signal dismissed() on the close button or Escape. A button's action hides
// the alert through `shown`.
Window {
    id: alert

    property string message
    property bool shown: false
    property Window owner: null
    property real ownerHeader: 0
    default property alias buttons: buttonRow.data

    signal dismissed()

    function pressDefault() {
        const rows = []
        for (let i = 0; i < buttonRow.children.length; ++i) {
            const button = buttonRow.children[i]
            rows.push({"primary": button.kind === QuilletDesign.Primary, "destructive": button.destructive === true,
                       "available": button.visible && button.enabled})
        }
        const index = OverlayKit.alertDefaultButton(rows)
        if (index >= 0)
            buttonRow.children[index].clicked()
    }

    transientParent: owner
    flags: Qt.Dialog | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    modality: Qt.ApplicationModal
    color: OverlayTheme.brandOnyxDark
    width: 420
    height: content.y + content.implicitHeight + 20
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    visible: shown

    // Over the panel below its header, kept on its screen; without a panel on screen, centred on the screen.
    onShownChanged: if (shown) {
        const onScreen = owner !== null && owner.visible
        const area = (onScreen ? owner.screen : null) || Screen
        const frame = OverlayKit.alertFrame(onScreen, onScreen ? Qt.rect(owner.x, owner.y, owner.width, owner.height)
                                                               : Qt.rect(0, 0, 0, 0),
                                            ownerHeader, Qt.size(width, height),
                                            Qt.rect(area.virtualX, area.virtualY, area.width, area.height))
        x = frame.x
        y = frame.y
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
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: alert.pressDefault()
    }

    OverlayWindowChrome {
        id: chrome
        anchors.fill: parent
        title: alert.title
        onCloseRequested: alert.dismissed()
    }

    Column {
        id: content
        x: 20
        y: chrome.stripHeight + 4
        width: alert.width - 40
        spacing: 12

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
