import QtQuick

// Lets the user move the frameless overlay by dragging this strip; a click without a drag is a tap.
// The first movement, however small, hands the pointer to the window manager's move.
MouseArea {
    id: handle

    signal tapped()

    property bool pending: false
    property bool didDrag: false

    acceptedButtons: Qt.LeftButton
    preventStealing: true

    onPressed: {
        pending = true
        didDrag = false
    }
    onPositionChanged: {
        if (!pending || didDrag || !Window.window)
            return
        didDrag = true
        pending = false
        Window.window.startSystemMove()
    }
    onReleased: mouse => {
        const tap = pending && !didDrag && mouse.x >= 0 && mouse.y >= 0 && mouse.x <= width && mouse.y <= height
        pending = false
        didDrag = false
        if (tap)
            tapped()
    }
    onCanceled: {
        pending = false
        didDrag = false
    }
}
