import QtQuick
import Quillet.Overlay

// Draws, above everything under it, the dropdown that was presented last among those that name this
// host, below (or above) its anchor and kept inside the host; a click anywhere else, or Escape, closes
// it. Clicks on the anchor itself reach the anchor.
// API: place it last in the host view with `anchors.fill: parent`; dropdowns set `host` to it.
// Read-only `current`: the OverlayDropdown being shown, or null.
Item {
    id: host

    property list<OverlayDropdown> entries
    readonly property OverlayDropdown current: {
        for (let i = entries.length - 1; i >= 0; --i) {
            if (entries[i].presented && entries[i].anchorShown)
                return entries[i]
        }
        return null
    }
    readonly property rect anchorRect: current && current.anchorItem
                                        ? current.anchorItem.mapToItem(host, 0, 0, current.anchorItem.width,
                                                                       current.anchorItem.height)
                                        : Qt.rect(0, 0, 0, 0)
    readonly property rect frame: current ? OverlayKit.dropdownFrame(anchorRect, current.menuWidth,
                                                                     current.menuHeight, width, height)
                                          : Qt.rect(0, 0, 0, 0)

    function register(dropdown) {
        entries.push(dropdown)
    }
    function unregister(dropdown) {
        entries = Array.from(entries).filter(entry => entry !== dropdown)
    }

    z: 1000

    // The whole host except the anchor: clicks on the anchor pass through to it.
    MouseArea {
        objectName: "dropdownDismissArea"
        anchors.fill: parent
        enabled: host.current !== null
        onPressed: mouse => {
            const a = host.anchorRect
            if (mouse.x >= a.x && mouse.x < a.x + a.width && mouse.y >= a.y && mouse.y < a.y + a.height) {
                mouse.accepted = false
                return
            }
            host.current.dismiss()
        }
    }

    // A soft drop shadow, 5 px down, built from a few widening translucent outlines.
    Repeater {
        model: host.current !== null ? 4 : 0
        Rectangle {
            required property int index
            x: host.frame.x - (index + 1) * 3
            y: host.frame.y + 5 - (index + 1) * 3
            width: host.frame.width + (index + 1) * 6
            height: host.frame.height + (index + 1) * 6
            radius: 10 + (index + 1) * 3
            color: Qt.rgba(0, 0, 0, 0.3 / (index + 2))
        }
    }

    Rectangle {
        objectName: "dropdownFrame"
        visible: host.current !== null
        x: host.frame.x
        y: host.frame.y
        width: host.frame.width
        height: host.frame.height
        radius: 10
        color: OverlayTheme.brandOnyxDark
        border.color: OverlayTheme.border
        border.width: 1
        clip: true

        Loader {
            id: content
            anchors.fill: parent
            active: host.current !== null
            sourceComponent: host.current ? host.current.content : null
            Keys.onEscapePressed: host.current.dismiss()
        }
    }
}
