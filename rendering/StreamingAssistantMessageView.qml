import QtQuick
import Quillet.Rendering

// The answer that is still arriving: parsed again on every update, code shown without highlighting.
Item {
    id: root

    property string text
    // The scroll view the answer is shown in, if any: only the rows it shows are made.
    property Flickable viewport: null

    implicitHeight: body.implicitHeight

    AnswerBodyModel {
        id: answer
        text: root.text
        useHighlightedCode: false
    }

    AssistantMessageBody {
        id: body
        width: root.width
        body: answer
        viewport: root.viewport
    }
}
