import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.App

// The question the listener just detected, with the button that answers it.
Column {
    id: quick

    required property AppState appState

    objectName: "quickActionsRow"
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    spacing: 6

    Text {
        width: quick.width - 24
        text: quick.appState.questions.detectedQuestionLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: OverlayTheme.textPrimary
        font.pixelSize: 13
    }

    QuilletButton {
        objectName: "getAnswerButton"
        text: "Get answer · Ctrl+Return"
        kind: QuilletDesign.Secondary
        controlSize: QuilletDesign.Small
        enabled: !quick.appState.chat.isLoading
        onClicked: quick.appState.questions.submitDisplayedQuestion()
    }
}
