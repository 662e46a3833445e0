import QtQuick
import Quillet.Rendering

// The answer that is still arriving: parsed again on every update, code shown without highlighting.
Item {
    id: root

    property string text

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
    }
}
