import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quillet

Window {
    id: panel

    required property AppState appState
    required property QtObject windowController

    objectName: "quillet-main"
    title: "Quillet"

    // The assistant layout's chrome rows report their heights here (OverlayChromeProbe); once per
    // event-loop turn their sum becomes the collapsed panel's height.
    readonly property OverlayChromeHeights chromeHeights: OverlayChromeHeights {
        onHeightsApplied: total => panel.windowController.updateDockHeight(total)
    }

    // The window itself stays clear where a compositor blends it; the panel shape carries the tint.
    Rectangle {
        anchors.fill: parent
        color: panel.windowController.panelFill
        border.color: OverlayTheme.border
        border.width: 1
        radius: OverlayTheme.panelRadius

        OverlayWindowDragHandle {
            objectName: "dragHandle"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 52
        }

        Image {
            id: logo
            source: "qrc:/images/AppLogo.svg"
            sourceSize: Qt.size(28, 28)
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 14
        }

        Text {
            text: "Quillet"
            color: OverlayTheme.textPrimary
            font.pixelSize: 15
            font.bold: true
            anchors.left: logo.right
            anchors.leftMargin: 10
            anchors.verticalCenter: logo.verticalCenter
        }

        Text {
            objectName: "accountError"
            text: AuthService.lastError
            textFormat: Text.PlainText
            visible: text.length > 0
            color: OverlayTheme.brandCoral
            font.pixelSize: 12
            elide: Text.ElideRight
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 52
            anchors.leftMargin: 16
            anchors.rightMargin: 16
        }

        // Until the chat column exists: the latest answer and a question field.
        ScrollView {
            id: answerArea
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: questionField.top
            anchors.topMargin: 52
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 8
            clip: true

            Text {
                objectName: "latestAnswer"
                width: answerArea.availableWidth
                text: panel.appState ? panel.appState.lastAnswerText : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textPrimary
                font.pixelSize: 13
            }
        }

        TextField {
            id: questionField
            objectName: "questionField"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: statusLine.top
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.bottomMargin: 6
            placeholderText: "Ask anything…"
            text: panel.appState ? panel.appState.input : ""
            onTextEdited: panel.appState.input = text
            onAccepted: panel.appState.submitTypedQuestion()
        }

        Text {
            id: statusLine
            objectName: "statusLine"
            text: panel.appState ? panel.appState.status : "" // the state goes first at quit
            textFormat: Text.PlainText
            color: OverlayTheme.textSecondary
            font.pixelSize: 13
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
        }
    }
}
