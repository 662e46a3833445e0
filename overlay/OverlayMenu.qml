import QtQuick
import QtQuick.Templates as T
import Quillet.Overlay

// The kit's context menu: OverlayMenuItem rows on the dark panel surface with a legible outline, in
// place of the desktop's own menu look.
T.Menu {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 4
    margins: 0
    overlap: 1

    delegate: OverlayMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: Window.window ? contentHeight + control.topPadding + control.bottomPadding > Window.window.height
                                   : false
        clip: true
        currentIndex: control.currentIndex
    }

    background: Rectangle {
        implicitWidth: 180
        implicitHeight: 26
        radius: 8
        color: OverlayTheme.brandOnyx
        border.width: 1
        border.color: OverlayTheme.controlOutline
    }
}
