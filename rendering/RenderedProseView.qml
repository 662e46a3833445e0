import QtQuick
import Quillet.Overlay
import Quillet.Rendering

// The lines of one prose segment with their gaps, bullets and list indentation. A list view as tall as
// its rows rather than a Column: a Column lays out again in time that grows with the square of its rows
// whenever one row changes height, as the last one does on every streamed delta.
ListView {
    id: root
    objectName: "proseView"

    required property ProseLinesModel prose

    implicitHeight: contentHeight
    height: contentHeight
    interactive: false
    boundsBehavior: Flickable.StopAtBounds
    model: root.prose
    delegate: Item {
        id: line
        required property string html
        required property bool isBullet
        required property real indent
        required property real topGap
        required property bool hangs

        width: ListView.view.width
        height: topGap + lineText.height - root.prose.lineSpacing

        Text {
            objectName: "bulletMarker"
            visible: line.isBullet
            x: line.indent
            width: 24
            anchors.baseline: lineText.baseline
            horizontalAlignment: Text.AlignRight
            text: "\u2022"
            font.pixelSize: 12
            color: OverlayTheme.textSecondary
        }
        TextEdit {
            id: lineText
            objectName: "proseLine"
            x: line.hangs ? line.indent + 34 : 0
            y: line.topGap
            width: line.width - x
            text: line.html
            textFormat: TextEdit.RichText
            horizontalAlignment: root.prose.trailing && !line.hangs ? TextEdit.AlignRight : TextEdit.AlignLeft
            color: root.prose.textColor
            font.pixelSize: 12
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            selectionColor: Qt.rgba(1, 1, 1, 0.2)
        }
    }
}
