import QtQuick
import Quillet.Rendering

// A structured coding answer: the code panel first, the explanation below it.
Column {
    id: root

    property codingPayload payload
    property bool opaqueBackground: false
    property bool isStreaming: false
    // The scroll view the answer is shown in, if any: only the rows it shows are made.
    property Flickable viewport: null

    spacing: 10

    StructuredAnswerModel {
        id: answer
        payload: root.payload
        isStreaming: root.isStreaming
        opaqueBackground: root.opaqueBackground
    }

    Rectangle {
        objectName: "codePanel"
        visible: answer.hasCode
        width: root.width
        height: codeBody.height + 20
        radius: 10
        color: answer.panelColor

        AssistantMessageBody {
            id: codeBody
            x: 10
            y: 10
            width: parent.width - 20
            body: answer.codeBody
            viewport: root.viewport
        }
    }

    AssistantMessageBody {
        objectName: "proseBody"
        visible: answer.hasProse
        width: root.width
        body: answer.proseBody
        viewport: root.viewport
    }
}
