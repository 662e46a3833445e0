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

    Flickable {
        id: body
        objectName: "codeBody"
        anchors.top: header.bottom
        width: parent.width
        height: root.block.scrolls ? root.block.cappedBodyHeight : rows.implicitHeight
        contentWidth: width
        contentHeight: rows.implicitHeight
        interactive: root.block.scrolls
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: root.block.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        // A list view as tall as its rows rather than a Column: a Column lays out again in time that
        // grows with the square of its rows whenever one changes, as the last one does while code streams.
        Item {
            id: rows
            width: body.width
            implicitHeight: lines.contentHeight + 24

            ListView {
                id: lines
                x: 14
                y: 12
                width: parent.width - x
                height: contentHeight
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                model: root.block.lines
                delegate: Item {
                    id: codeRow
                    required property string number
                    required property string lineText

                    width: ListView.view.width
                    height: Math.max(19, code.implicitHeight)

                    Text {
                        objectName: "lineNumber"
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
                        x: 36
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
