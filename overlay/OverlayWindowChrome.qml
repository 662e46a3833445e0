import QtQuick
import Quillet.Overlay

// The frame the kit draws for a dialog window of its own in place of the window manager's (which would offer
// minimising, and minimise the overlay with it): an outline, a title strip that moves the window when dragged,
// and a close button. Fill the window with it and lay the content out below `stripHeight`; the close button
// and the window manager's close key both end in the window's closing.
// API: title (string, "" for none), stripHeight (real, read-only), signal closeRequested().
Item {
    id: chrome

    property string title
    readonly property real stripHeight: 40

    signal closeRequested()

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: OverlayTheme.controlOutline
    }
    OverlayWindowDragHandle {
        objectName: "windowDragStrip"
        x: 0
        y: 0
        width: parent.width
        height: chrome.stripHeight
    }
    Text {
        objectName: "windowTitle"
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: closeButton.left
        anchors.rightMargin: 8
        y: (chrome.stripHeight - height) / 2 + 4
        text: chrome.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: OverlayTheme.textPrimary
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    OverlayToolbarButton {
        id: closeButton
        objectName: "windowCloseButton"
        anchors.right: parent.right
        anchors.rightMargin: 6
        y: (chrome.stripHeight - height) / 2 + 2
        title: "Close"
        symbol: "xmark"
        iconOnly: true
        onClicked: chrome.closeRequested()
    }
}
