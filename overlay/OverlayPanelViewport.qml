import QtQuick
import QtQuick.Shapes
import Quillet.Overlay

// A glass panel's frame: the panel shape filled with `fill`, its content inside, and over it (taking no
// pointer events) the border in `borderColor`, `borderWidth` wide, inset so that it is whole; dashed
// 5 on, 4 off when `dashedBorder` (the stealth panel), solid otherwise.
Rectangle {
    id: viewport

    property color borderColor: OverlayTheme.border
    property real borderWidth: 1
    property bool dashedBorder: false
    readonly property real borderInset: OverlayKit.viewportBorderInset(borderWidth, dashedBorder)

    radius: OverlayTheme.panelRadius

    Shape {
        id: frame
        objectName: "viewportBorder"
        anchors.fill: parent
        z: 1000
        enabled: false
        visible: GraphicsInfo.api !== GraphicsInfo.Software
        layer.enabled: visible
        layer.samples: 4

        ShapePath {
            id: outline
            readonly property real inset: viewport.borderInset
            readonly property real corner: Math.max(0, viewport.radius - inset)
            readonly property real edgeRight: frame.width - inset
            readonly property real edgeBottom: frame.height - inset

            strokeColor: viewport.borderColor
            strokeWidth: viewport.borderWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.MiterJoin
            miterLimit: 10
            strokeStyle: viewport.dashedBorder ? ShapePath.DashLine : ShapePath.SolidLine
            // The pattern is counted in line widths.
            dashPattern: [5 / viewport.borderWidth, 4 / viewport.borderWidth]
            dashOffset: 0

            startX: outline.inset + outline.corner
            startY: outline.inset
            PathLine { x: outline.edgeRight - outline.corner; y: outline.inset }
            PathArc {
                x: outline.edgeRight; y: outline.inset + outline.corner
                radiusX: outline.corner; radiusY: outline.corner
            }
            PathLine { x: outline.edgeRight; y: outline.edgeBottom - outline.corner }
            PathArc {
                x: outline.edgeRight - outline.corner; y: outline.edgeBottom
                radiusX: outline.corner; radiusY: outline.corner
            }
            PathLine { x: outline.inset + outline.corner; y: outline.edgeBottom }
            PathArc {
                x: outline.inset; y: outline.edgeBottom - outline.corner
                radiusX: outline.corner; radiusY: outline.corner
            }
            PathLine { x: outline.inset; y: outline.inset + outline.corner }
            PathArc {
                x: outline.inset + outline.corner; y: outline.inset
                radiusX: outline.corner; radiusY: outline.corner
            }
        }
    }

    // The software scene graph repaints a Shape's whole area on every frame it draws: over the panel, any
    // change anywhere in the window would repaint all of it. There the painted outline draws the border.
    PanelOutline {
        objectName: "viewportBorderPainted"
        anchors.fill: parent
        z: 1000
        enabled: false
        visible: GraphicsInfo.api === GraphicsInfo.Software
        color: viewport.borderColor
        lineWidth: viewport.borderWidth
        radius: viewport.radius
        inset: viewport.borderInset
        dashPattern: viewport.dashedBorder ? [5, 4] : []
    }
}
