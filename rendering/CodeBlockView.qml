import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Rendering

// A code block: the header strip, then the numbered rows on a dark rounded panel. Plain rows while the
// answer streams, highlighted rows once it is finished; long code scrolls in a body of capped height.
Item {
    id: root
    objectName: "codeBlock"

    required property CodeBlockModel block
    readonly property real cornerRadius: 16

    implicitHeight: header.height + body.height

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: OverlayTheme.codeBlockBackground
    }

    CodeBlockHeaderView {
        id: header
        width: parent.width
        block: root.block
        topCornerRadius: root.cornerRadius
    }

    // The list view is the scrolling body itself, so a long block makes items only for the rows in
    // sight: a code block of thousands of lines that streams in lays out a screenful, not every row.
    ListView {
        id: body
        objectName: "codeBody"
        anchors.top: header.bottom
        width: parent.width
        height: root.block.scrolls ? root.block.cappedBodyHeight : contentHeight + topMargin + bottomMargin
        topMargin: 12
        bottomMargin: 12
        interactive: root.block.scrolls
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: root.block.lines
        ScrollBar.vertical: OverlayScrollBar {
            policy: root.block.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        delegate: Item {
            id: codeRow
            required property string number
            required property string lineText

            width: ListView.view.width
            height: Math.max(19, code.implicitHeight)

            Text {
                objectName: "lineNumber"
                x: 14
                width: 32
                text: codeRow.number
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignRight
                font.family: MessageTypography.monospaceFamily
                font.pixelSize: 10
                color: OverlayTheme.chatLineNumber
            }
            TextEdit {
                id: code
                objectName: "codeLine"
                x: 50
                width: parent.width - x
                rightPadding: 14
                text: codeRow.lineText
                textFormat: root.block.highlighted ? TextEdit.RichText : TextEdit.PlainText
                color: root.block.plainLineColor
                font.family: MessageTypography.monospaceFamily
                font.pixelSize: 11
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                readOnly: true
                selectByMouse: true
                selectionColor: Qt.rgba(1, 1, 1, 0.2)
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
}
