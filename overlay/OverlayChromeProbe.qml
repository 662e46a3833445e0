import QtQuick
import Quillet

// Reports the height of the item it sits in, under a name, to an OverlayChromeHeights collector; a
// hidden item counts as 0 and a removed one drops out.
// API: collector (OverlayChromeHeights, required), name (string, required), target (Item, default parent).
Item {
    id: probe

    required property OverlayChromeHeights collector
    required property string name
    property Item target: parent
    readonly property real measured: target && target.visible ? target.height : 0

    function send() {
        if (collector)
            collector.report(probe, name, measured)
    }

    onMeasuredChanged: send()
    onNameChanged: send()
    Component.onCompleted: send()
}
