import QtQuick
import Quillet.Overlay

// A soft rounded fill and the pointing-hand cursor while the pointer is over a clickable row or icon,
// and optionally that row's tooltip (one hover tracker for both).
// API: cornerRadius (real, default 6), tooltip (string, "" for none), read-only hovering (bool); follows
// the item's `enabled` (disabled: no fill, no hand cursor). Put it first inside the item, so it draws
// behind the content, with `anchors.fill: parent`; it takes no clicks.
Rectangle {
    id: highlight

    property real cornerRadius: 6
    property string tooltip
    readonly property bool hovering: hover.hovered

    radius: cornerRadius
    color: Qt.rgba(1, 1, 1, OverlayKit.hoverFillOpacity(hovering, enabled))

    HoverHandler {
        id: hover
        cursorShape: highlight.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onHoveredChanged: {
            if (hovered)
                OverlayTooltipPanel.pointerEntered(highlight, highlight.tooltip)
            else
                OverlayTooltipPanel.pointerExited(highlight)
        }
    }

    onTooltipChanged: OverlayTooltipPanel.textChanged(highlight, tooltip)
    onWindowChanged: win => { if (!win) OverlayTooltipPanel.viewLeaving(highlight) }
    Component.onDestruction: OverlayTooltipPanel.viewLeaving(highlight)
}
