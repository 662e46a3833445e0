import QtQuick
import QtQuick.Window
import Quillet.Overlay

// The tooltip window's content: a near-black bubble with a light outline and a pointer aimed at the
// hovered view, and the text. Created once by OverlayTooltipPanel, which places and shows it.
Window {
    id: root

    required property OverlayTooltipPanel panel

    color: "transparent"

    Canvas {
        id: bubble
        objectName: "tooltipBubble"
        anchors.fill: parent
        // Body and pointer are one outlined shape: without a compositor there is no window shadow, and the
        // near-black fill alone hardly stands out from the dark panel under it.
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const pointer = 5
            const left = 0.5, right = width - 0.5, top = 0.5, bottom = height - 0.5
            const bodyTop = root.panel.pointsDown ? top : top + pointer
            const bodyBottom = root.panel.pointsDown ? bottom - pointer : bottom
            const px = root.panel.pointerCentre
            const r = 7
            ctx.beginPath()
            ctx.moveTo(left + r, bodyTop)
            if (!root.panel.pointsDown) {
                ctx.lineTo(px - 5, bodyTop)
                ctx.lineTo(px, top)
                ctx.lineTo(px + 5, bodyTop)
            }
            ctx.arcTo(right, bodyTop, right, bodyTop + r, r)
            ctx.arcTo(right, bodyBottom, right - r, bodyBottom, r)
            if (root.panel.pointsDown) {
                ctx.lineTo(px + 5, bodyBottom)
                ctx.lineTo(px, bottom)
                ctx.lineTo(px - 5, bodyBottom)
            }
            ctx.arcTo(left, bodyBottom, left, bodyBottom - r, r)
            ctx.arcTo(left, bodyTop, left + r, bodyTop, r)
            ctx.closePath()
            ctx.fillStyle = Qt.rgba(0.1, 0.1, 0.1, 0.98)
            ctx.fill()
            ctx.lineWidth = 1
            ctx.strokeStyle = OverlayTheme.controlOutline
            ctx.stroke()
        }
        Connections {
            target: root.panel
            function onChanged() { bubble.requestPaint() }
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
    }

    Text {
        objectName: "tooltipText"
        x: root.panel.labelOrigin.x
        y: root.panel.labelOrigin.y
        text: root.panel.text
        textFormat: Text.PlainText
        font: root.panel.font
        color: Qt.rgba(1, 1, 1, 0.95)
    }
}
