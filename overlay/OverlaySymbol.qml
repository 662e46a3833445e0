import QtQuick
import Quillet.Overlay

// A symbol icon by name (see SymbolIcons), `size` px square, drawn in `color`: the white artwork is
// recoloured, so a green check stays green and an orange warning orange; the colour's alpha is the
// icon's opacity.
// API: symbol (string), size (real, default 13), color (color, default white).
Item {
    id: root

    property string symbol
    property real size: 13
    property color color: "white"

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    SymbolGlyph {
        anchors.centerIn: parent
        width: root.size
        height: root.size
        symbol: root.symbol
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, 1)
        opacity: root.color.a
    }
}
