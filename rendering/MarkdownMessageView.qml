import QtQuick
import Quillet.Rendering

// An answer: while it streams, its code shows plain; once finished, highlighted. The same view carries
// the answer from its first delta to its end, so finishing it draws only the code blocks again.
Item {
    id: root

    property string text
    // The chat's message, in place of `text`: its text reaches the answer without passing through scripts.
    property MessageTextSource source: null
    property bool streaming: false
    property int alignment: Qt.AlignLeft
    // The scroll view the answer is shown in, if any: only the rows it shows are made.
    property Flickable viewport: null

    implicitHeight: body.implicitHeight

    AnswerBodyModel {
        id: answer
        text: root.text
        source: root.source
        useHighlightedCode: !root.streaming
        alignment: root.alignment
    }

    AssistantMessageBody {
        id: body
        width: root.width
        anchors.left: answer.alignedTrailing ? undefined : parent.left
        anchors.right: answer.alignedTrailing ? parent.right : undefined
        body: answer
        viewport: root.viewport
    }
}
