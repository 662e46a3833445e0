import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// Tells when the user starts scrolling a Flickable (drag, flick, wheel or touchpad, or its scroll bar);
// scrolling done by the program (setting contentY, positionViewAtEnd) tells nothing.
// API: flickable (Flickable, required); signal userScrollStarted(), once at the start of each scroll.
Item {
    id: observer

    required property Flickable flickable

    signal userScrollStarted()

    width: 0
    height: 0

    OverlayScrollWatcher {
        target: observer.flickable
        onUserScrollStarted: observer.userScrollStarted()
    }
    Connections {
        target: observer.flickable
        function onMovementStarted() {
            if (observer.flickable.dragging || observer.flickable.flicking)
                observer.userScrollStarted()
        }
    }
    Connections {
        target: observer.flickable ? observer.flickable.ScrollBar.vertical : null
        ignoreUnknownSignals: true
        function onPressedChanged() {
            if (observer.flickable.ScrollBar.vertical.pressed)
                observer.userScrollStarted()
        }
    }
}
