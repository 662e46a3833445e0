import QtQuick
import Quillet.Overlay

// Reports the height of the item it sits in, under a name, to an OverlayChromeHeights collector. While
// the item is hidden, or once it is gone, it reports nothing, so only shown rows count (an adaptive
// toolbar's hidden form included).
// API: collector (OverlayChromeHeights, required), name (string, required), target (Item, default parent).
Item {
    id: probe

    required property OverlayChromeHeights collector
    required property string name
    property Item target: parent
    readonly property bool shown: target !== null && target.visible
    readonly property real measured: target ? target.height : 0

    function send() {
        if (!collector)
            return
        if (shown)
            collector.report(probe, name, measured)
        else
            collector.withdraw(probe)
    }

    onShownChanged: send()
    onMeasuredChanged: send()
    onNameChanged: send()
    Component.onCompleted: send()
}
