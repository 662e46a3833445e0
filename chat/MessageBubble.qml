import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Rendering
import Quillet.Chat

// One row of the chat: a question as a pill on the right, an answer across the column in the form its
// state calls for (loading, streaming, finished), with its context note, caption and actions.
Item {
    id: bubble

    required property int index
    required property string messageId
    required property bool isUser
    // The text without its context note; read as a string only for a question or a copy.
    required property MessageTextSource responseSource
    required property string contextNote // "" for none
    required property bool hasCodingPayload
    required property var codingPayload
    required property bool repairAvailable
    required property bool repairDismissed
    required property bool incomplete
    required property string failedRevision // "" for none

    // What the bubble reads of the rest of the view.
    property bool isLoading: false
    property string streamingAssistantID: ""
    property string latestAnswerId: ""
    property bool usesScreen: false
    property bool lastAssistViewedScreen: false
    property bool supportsRevision: false
    // The chat's scroll view: a long answer makes items only for the rows it shows.
    property Flickable viewport: null

    readonly property bool isStreaming: !isUser && messageId.length > 0 && messageId === streamingAssistantID
    readonly property bool isLatestAnswer: !isUser && messageId.length > 0 && messageId === latestAnswerId
    readonly property MessageBubbleModel facts: MessageBubbleModel {
        isUser: bubble.isUser
        responseSource: bubble.responseSource
        isLoading: bubble.isLoading
        isStreaming: bubble.isStreaming
        hasCodingPayload: bubble.hasCodingPayload
        codingPayload: bubble.codingPayload
        incomplete: bubble.incomplete
        failedRevision: bubble.failedRevision
        repairAvailable: bubble.repairAvailable
        repairDismissed: bubble.repairDismissed
        supportsRevision: bubble.supportsRevision
        usesScreen: bubble.usesScreen
        lastAssistViewedScreen: bubble.lastAssistViewedScreen
        isLatestAnswer: bubble.isLatestAnswer
    }

    // What the user asks of this answer; the owner runs it (revision: "regenerate", "shorter", "longer",
    // "fix_code").
    signal reviseRequested(string messageId, string revision)
    signal dismissRepairRequested(string messageId)
    signal saveAsAnswerRequested(string messageId)

    function revise(revision) {
        reviseRequested(bubble.messageId, revision)
    }
    function copyResponse() {
        OverlayKit.copyToPasteboard(responseSource.text)
    }

    objectName: isLatestAnswer ? "latestAnswer" : "messageBubble"
    implicitHeight: body.implicitHeight

    Column {
        id: body

        width: bubble.isUser ? Math.min(pill.implicitWidth, bubble.width - 64) : bubble.width
        x: bubble.isUser ? bubble.width - width : 0
        spacing: 6

        TextEdit {
            objectName: "contextNote"
            visible: !bubble.isUser && bubble.contextNote.length > 0
            width: parent.width
            text: "Context note: " + bubble.contextNote
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: OverlayTheme.textSecondary
            font.pixelSize: 12
        }

        Text {
            objectName: "viewedScreenCaption"
            visible: bubble.facts.showsViewedScreen
            text: "Viewed selected region"
            textFormat: Text.PlainText
            color: OverlayTheme.textSecondary
            font.pixelSize: 13
        }

        Rectangle {
            id: pill
            visible: bubble.facts.content === MessageBubbleModel.QuestionPill
            implicitWidth: question.implicitWidth + 20
            width: parent.width
            height: question.implicitHeight + 12
            radius: 8
            color: OverlayTheme.pillUser
            border.color: OverlayTheme.glassSurfaceBorder
            border.width: 0.5

            TextEdit {
                id: question
                objectName: "questionText"
                x: 10
                y: 6
                width: pill.width - 20
                // Only a question is laid out here: a hidden copy of a streaming answer would be laid out
                // whole again on every delta.
                text: bubble.isUser ? bubble.responseSource.text : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: OverlayTheme.textBody
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }

        LoadingRow {
            visible: bubble.facts.content === MessageBubbleModel.LoadingRow
        }

        // One view from the first delta to the finished answer: finishing a long answer must not build it again.
        Loader {
            objectName: "answerContent"
            width: parent.width
            active: bubble.facts.content === MessageBubbleModel.StreamingText
                    || bubble.facts.content === MessageBubbleModel.Markdown
            visible: active
            sourceComponent: MarkdownMessageView {
                objectName: streaming ? "streamingAnswer" : "finishedAnswer"
                source: bubble.responseSource
                streaming: bubble.facts.content === MessageBubbleModel.StreamingText
                alignment: Qt.AlignLeft
                viewport: bubble.viewport
            }
        }

        Loader {
            width: parent.width
            active: bubble.facts.content === MessageBubbleModel.StructuredStreaming
                    || bubble.facts.content === MessageBubbleModel.Structured
            visible: active
            sourceComponent: StructuredAssistantMessageView {
                objectName: "structuredAnswer"
                payload: bubble.codingPayload
                opaqueBackground: true
                isStreaming: bubble.facts.content === MessageBubbleModel.StructuredStreaming
                viewport: bubble.viewport
            }
        }


        Row {
            objectName: "recoveryRow"
            visible: bubble.facts.showsRecovery
            spacing: 8

            Text {
                objectName: "cutOffNote"
                visible: bubble.facts.showsCutOffNote
                anchors.verticalCenter: parent.verticalCenter
                text: "This answer was cut off."
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }
            EscapeHatchButton {
                objectName: "retryCutOffButton"
                visible: bubble.facts.offersRetry
                text: "Retry"
                enabled: !bubble.isLoading
                onClicked: bubble.revise(bubble.facts.retryRevision)
            }
            EscapeHatchButton {
                objectName: "fixCodeButton"
                visible: bubble.facts.offersFixCode
                text: "Fix code"
                enabled: !bubble.isLoading
                onClicked: bubble.revise("fix_code")
            }
            ChatIconButton {
                objectName: "dismissRepairButton"
                visible: bubble.facts.offersFixCode
                implicitWidth: 20
                implicitHeight: 20
                symbol: "xmark"
                iconSize: 10
                help: "Dismiss"
                onClicked: bubble.dismissRepairRequested(bubble.messageId)
            }
        }

        Row {
            visible: bubble.facts.showsActionRow
            spacing: 12

            ChatIconButton {
                objectName: "copyAnswerButton"
                implicitWidth: 26
                implicitHeight: 24
                symbol: "doc.on.doc"
                iconSize: 12
                help: "Copy"
                onClicked: bubble.copyResponse()
            }
        }
    }

    // The menu is made on the first right-click: a chat makes a bubble for every message it shows, and
    // a menu with its items costs more to make than the rest of a short bubble.
    property OverlayMenu contextMenu: null

    MouseArea {
        anchors.fill: body
        acceptedButtons: Qt.RightButton
        onClicked: {
            if (!bubble.contextMenu)
                bubble.contextMenu = contextMenuComponent.createObject(bubble)
            bubble.contextMenu.popup()
        }
    }

    Component {
        id: contextMenuComponent

        OverlayMenu {
            objectName: "bubbleMenu"

            OverlayMenuItem {
                objectName: "menuCopy"
                text: "Copy"
                onTriggered: bubble.copyResponse()
            }
            OverlayMenuItem {
                objectName: "menuRegenerate"
                text: "Regenerate"
                visible: !bubble.isUser
                height: visible ? implicitHeight : 0
                enabled: !bubble.isLoading
                onTriggered: bubble.revise("regenerate")
            }
            OverlayMenuItem {
                objectName: "menuShorter"
                text: "Shorter"
                visible: !bubble.isUser
                height: visible ? implicitHeight : 0
                enabled: !bubble.isLoading
                onTriggered: bubble.revise("shorter")
            }
            OverlayMenuItem {
                objectName: "menuLonger"
                text: "Longer"
                visible: !bubble.isUser
                height: visible ? implicitHeight : 0
                enabled: !bubble.isLoading
                onTriggered: bubble.revise("longer")
            }
            OverlayMenuItem {
                objectName: "menuSaveAnswer"
                text: "Save this Q&A as my answer"
                visible: !bubble.isUser
                height: visible ? implicitHeight : 0
                onTriggered: bubble.saveAsAnswerRequested(bubble.messageId)
            }
        }
    }
}
