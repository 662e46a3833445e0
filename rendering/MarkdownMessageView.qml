import QtQuick
import Quillet.Rendering

// A finished answer, with highlighted code.
Item {
    id: root

    property string text
    property int alignment: Qt.AlignLeft
    // The scroll view the answer is shown in, if any: only the rows it shows are made.
    property Flickable viewport: null

    implicitHeight: body.implicitHeight

    AnswerBodyModel {
        id: answer
        text: root.text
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
