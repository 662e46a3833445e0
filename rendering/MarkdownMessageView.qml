import QtQuick
import Quillet.Rendering

// A finished answer, with highlighted code.
Item {
    id: root

    property string text
    property int alignment: Qt.AlignLeft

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
    }
}
