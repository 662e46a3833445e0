import QtQuick
import QtQuick.Window
import QtQuick.Templates as T
import Quillet.Overlay

// The kit's context menu: OverlayMenuItem rows on the dark panel surface with a legible outline, in
// place of the desktop's own menu look. It is as wide as its longest row (never narrower than 180, never
// wider than its window) and stays inside the panel's outline, flipping or sliding away from the edges.
T.Menu {
    id: control

    // The widest row the menu shows; hidden rows count for nothing.
    readonly property real widestRow: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const row = itemAt(i)
            if (row && row.visible) widest = Math.max(widest, row.implicitWidth)
        }
        return widest
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, widestRow + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    readonly property Window window: parent ? parent.Window.window : null
    width: window ? Math.min(implicitWidth, window.width - 2 * margins) : implicitWidth
    padding: 4
    // Clear of the panel's rounded outline.
    margins: 8
    overlap: 1

    delegate: OverlayMenuItem {}

    contentItem: ListView {
        implicitHeight: contentHeight
        model: control.contentModel
        interactive: control.window ? contentHeight + control.topPadding + control.bottomPadding
                                      > control.window.height - 2 * control.margins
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
