import QtQuick
import QtQuick.Window
import Quillet.Overlay

// The tooltip window's content: a near-black bubble with a pointer aimed at the hovered view, and the
// text. Created once by OverlayTooltipPanel, which places and shows it.
Window {
    id: root

    required property OverlayTooltipPanel panel

    color: "transparent"

    Canvas {
        id: bubble
        objectName: "tooltipBubble"
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const pointer = 5
            const left = 0.5, right = width - 0.5, top = 0.5, bottom = height - 0.5
            const bodyTop = root.panel.pointsDown ? top : top + pointer
            const bodyBottom = root.panel.pointsDown ? bottom - pointer : bottom
            const px = root.panel.pointerCentre
            const r = 7
            ctx.fillStyle = Qt.rgba(0.1, 0.1, 0.1, 0.98)
            ctx.beginPath()
            ctx.roundedRect(left, bodyTop, right - left, bodyBottom - bodyTop, r, r)
            ctx.fill()
            ctx.beginPath()
            if (root.panel.pointsDown) {
                ctx.moveTo(px - 5, bodyBottom - 1)
                ctx.lineTo(px, bottom)
                ctx.lineTo(px + 5, bodyBottom - 1)
            } else {
                ctx.moveTo(px - 5, bodyTop + 1)
                ctx.lineTo(px, top)
                ctx.lineTo(px + 5, bodyTop + 1)
            }
            ctx.closePath()
            ctx.fill()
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
