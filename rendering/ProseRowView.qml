import QtQuick
import Quillet.Overlay
import Quillet.Rendering

// One row of a prose segment: a paragraph or a bullet item (marker, hanging text, list indentation),
// or the next piece of a long one.
Item {
    id: row
    objectName: "proseRow"

    required property ProseLinesModel prose
    required property string html
    required property bool isBullet
    required property real indent
    required property real topGap
    required property bool hangs

    // Rich text adds the line spacing below the last line too; the row takes that back off.
    implicitHeight: topGap + lineText.height - prose.lineSpacing

    Text {
        objectName: "bulletMarker"
        visible: row.isBullet
        x: row.indent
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
        x: row.hangs ? row.indent + 34 : 0
        y: row.topGap
        width: row.width - x
        text: row.html
        textFormat: TextEdit.RichText
        horizontalAlignment: row.prose.trailing && !row.hangs ? TextEdit.AlignRight : TextEdit.AlignLeft
        color: row.prose.textColor
        font.pixelSize: 12
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        selectionColor: Qt.rgba(1, 1, 1, 0.2)
    }
}
