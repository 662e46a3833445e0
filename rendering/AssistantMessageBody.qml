import QtQuick
import Quillet.Rendering

// The prose and code blocks of an answer, stacked in order, 12 apart. Every line row of the prose and
// every code block is one row; inside a scroll view (`viewport`) only the rows in or near its visible
// part are made, so a long answer keeps only what can be seen in the scene, and a streamed delta lays
// out at most its last row again.
Item {
    id: root
    objectName: "answerBody"

    required property AnswerBodyModel body
    // The scroll view the answer is shown in, if any; without one every row is made.
    property Flickable viewport: null

    // The visible part's top edge in this item's coordinates: read again when the view scrolls, resizes
    // or its content changes height (which is how this item moves within it).
    readonly property real viewportTop: {
        if (!viewport)
            return 0
        viewport.contentY
        viewport.height
        viewport.contentHeight
        return root.mapFromItem(viewport, 0, 0).y
    }

    implicitHeight: rows.contentHeight

    VisibleRowsModel {
        id: rows
        source: AnswerRowsModel {
            body: root.body
        }
        bounded: root.viewport !== null
        windowTop: root.viewportTop
        windowHeight: root.viewport ? root.viewport.height : 0
    }

    Repeater {
        model: rows
        delegate: Item {
            id: entry
            required property int sourceRow
            required property real rowY
            required property string kind
            required property QtObject block
            required property real blockOpacity
            required property real blockGap
            required property string html
            required property bool isBullet
            required property real indent
            required property real topGap
            required property bool hangs

            y: rowY
            width: root.width
            height: blockGap + (content.item ? content.item.implicitHeight : 0)
            onHeightChanged: rows.setRowHeight(sourceRow, height)
            Component.onCompleted: rows.setRowHeight(sourceRow, height)

            Loader {
                id: content
                y: entry.blockGap
                width: entry.width
                opacity: entry.blockOpacity
                sourceComponent: entry.kind === "code" ? codeView : proseRow
            }
            Component {
                id: codeView
                CodeBlockView {
                    block: entry.block
                }
            }
            Component {
                id: proseRow
                ProseRowView {
                    prose: entry.block
                    html: entry.html
                    isBullet: entry.isBullet
                    indent: entry.indent
                    topGap: entry.topGap
                    hangs: entry.hangs
                }
            }
        }
    }
}
