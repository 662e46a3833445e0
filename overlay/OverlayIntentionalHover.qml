import QtQuick
import Quillet.Overlay

// Runs `triggered` only when the user moves the pointer into the item after it was seen outside;
// showing, moving or resizing the item under a resting pointer never does. Takes no clicks.
// API: place it behind a control with `anchors.fill: parent`; signal triggered(); follows `enabled`.
Item {
    id: root

    signal triggered()

    // On screen: the item and its ancestors visible, in a window that shows.
    readonly property bool shown: root.visible && root.Window.window !== null && root.Window.window.visible

    function screenFrame() {
        const origin = root.mapToGlobal(0, 0)
        return Qt.rect(origin.x, origin.y, root.width, root.height)
    }
    function inside(position) {
        return position.x >= 0 && position.y >= 0 && position.x < root.width && position.y < root.height
    }

    OverlayIntentionalHoverTracker {
        id: tracker
        objectName: "intentTracker"
        onTriggered: root.triggered()
    }

    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hovered)
                tracker.entered(root.screenFrame(), root.inside(point.position))
            else
                tracker.exited(root.screenFrame(), false)
        }
        onPointChanged: {
            if (!hovered)
                return
            const active = root.enabled && root.visible && root.Window.window !== null && root.Window.window.visible
            tracker.moved(root.screenFrame(), root.inside(point.position), active)
        }
    }

    // Laid out anew or carried along with its window: followed as the window draws and moves.
    Connections {
        target: root.Window.window
        function onAfterAnimating() { tracker.follow(root.screenFrame()) }
        function onXChanged() { tracker.follow(root.screenFrame()) }
        function onYChanged() { tracker.follow(root.screenFrame()) }
    }

    onWindowChanged: window => {
        if (window)
            tracker.resetToPointer(root.screenFrame())
        else
            tracker.detach()
    }
    onEnabledChanged: tracker.resetToPointer(root.screenFrame())
    // Hidden and shown again where it was (the panel back from the mini pill or from hiding): still no entry.
    onShownChanged: tracker.setShown(root.screenFrame(), root.shown)
    Component.onCompleted: if (root.Window.window) tracker.resetToPointer(root.screenFrame())
}
