import QtQuick
import Quillet.Overlay

// Gives the item it fills a tooltip, shown the moment the pointer enters, with no delay.
// API: `text` (string; empty shows nothing). Place it inside the item with `anchors.fill: parent`;
// it takes no clicks. Changing `text` while the tooltip shows moves the tooltip around the new text.
// Over an item that also has an OverlayHoverHighlight, give the highlight the `tooltip` instead.
Item {
    id: area

    property string text

    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hovered)
                OverlayTooltipPanel.pointerEntered(area, area.text)
            else
                OverlayTooltipPanel.pointerExited(area)
        }
    }

    onTextChanged: OverlayTooltipPanel.textChanged(area, text)
    onWindowChanged: win => { if (!win) OverlayTooltipPanel.viewLeaving(area) }
    Component.onDestruction: OverlayTooltipPanel.viewLeaving(area)
}
