import QtQuick
import QtQuick.Shapes

// The stealth glyph: a hat over a pair of glasses, drawn on a 24-point grid scaled to fit the item's
// smaller side from its top-left corner, and stroked (round caps and joins).
// API: color (color), lineWidth (real, default 1.8). Give it a size; it defaults to 18 by 18.
Shape {
    id: icon

    property color color: "white"
    property real lineWidth: 1.8
    readonly property real unit: Math.min(width, height) / 24

    implicitWidth: 18
    implicitHeight: 18
    // Smooth edges with the OpenGL scene graph too; and the software scene graph, which draws a Shape
    // scrolled wholly out of a clip over what lies there, draws the layer's image clipped like any item.
    layer.enabled: true
    layer.samples: 4
    Accessible.ignored: true

    ShapePath {
        strokeColor: icon.color
        strokeWidth: icon.lineWidth
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin

        // Brim.
        startX: 3 * icon.unit; startY: 11 * icon.unit
        PathLine { x: 21 * icon.unit; y: 11 * icon.unit }
        // Crown, left open.
        PathMove { x: 6 * icon.unit; y: 10 * icon.unit }
        PathLine { x: 8 * icon.unit; y: 3 * icon.unit }
        PathLine { x: 12 * icon.unit; y: 5 * icon.unit }
        PathLine { x: 16 * icon.unit; y: 3 * icon.unit }
        PathLine { x: 18 * icon.unit; y: 10 * icon.unit }
        // Left and right glasses: circles of radius 3 around (7, 18) and (17, 18).
        PathMove { x: 10 * icon.unit; y: 18 * icon.unit }
        PathAngleArc { centerX: 7 * icon.unit; centerY: 18 * icon.unit; radiusX: 3 * icon.unit; radiusY: 3 * icon.unit; startAngle: 0; sweepAngle: 360 }
        PathMove { x: 20 * icon.unit; y: 18 * icon.unit }
        PathAngleArc { centerX: 17 * icon.unit; centerY: 18 * icon.unit; radiusX: 3 * icon.unit; radiusY: 3 * icon.unit; startAngle: 0; sweepAngle: 360 }
        // Bridge.
        PathMove { x: 10 * icon.unit; y: 17 * icon.unit }
        PathQuad { x: 14 * icon.unit; y: 17 * icon.unit; controlX: 12 * icon.unit; controlY: 15 * icon.unit }
    }
}
