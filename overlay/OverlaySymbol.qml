import QtQuick
import Quillet.Overlay

// A symbol icon by name (see SymbolIcons), `size` px square, drawn in `color`. The icons are white
// artwork; a lighter or darker grey is drawn as white at the matching strength over the dark panel.
// API: symbol (string), size (real, default 13), color (color, default white).
Item {
    id: root

    property string symbol
    property real size: 13
    property color color: "white"

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Image {
        anchors.centerIn: parent
        width: root.size
        height: root.size
        source: SymbolIcons.source(root.symbol)
        sourceSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
        fillMode: Image.PreserveAspectFit
        smooth: true
        opacity: Math.max(root.color.r, root.color.g, root.color.b) * root.color.a
    }
}
