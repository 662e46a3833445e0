import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.App
import Quillet.Chat

// The contextual action chips; the first is the primary one.
Flickable {
    id: strip

    required property AppState appState
    readonly property DynamicActionsModel actions: DynamicActionsModel {
        questions: strip.appState.questions
    }

    objectName: "dynamicActionsRow"
    visible: actions.count > 0
    implicitHeight: visible ? chips.implicitHeight : 0
    contentWidth: chips.implicitWidth
    contentHeight: chips.implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    clip: true

    Row {
        id: chips
        spacing: 6

        Repeater {
            model: strip.actions

            AbstractButton {
                id: chip

                required property int index
                required property string actionId
                required property string label
                required property string symbol
                required property string detectedQuestion
                required property bool answersQuestion
                readonly property bool primary: index === 0

                objectName: "dynamicAction_" + actionId
                enabled: !strip.appState.chat.isLoading
                opacity: enabled ? 1 : 0.5
                leftPadding: 10
                rightPadding: 10
                topPadding: 6
                bottomPadding: 6
                background: Rectangle {
                    radius: 6
                    color: chip.primary ? OverlayTheme.accentBlue : OverlayTheme.glassSurfaceStrong
                    border.width: 0.5
                    border.color: chip.primary ? Qt.rgba(1, 1, 1, 0.18) : OverlayTheme.glassSurfaceBorder
                }
                contentItem: Row {
                    spacing: 4
                    OverlaySymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: chip.symbol
                        size: 11
                        color: chip.primary ? OverlayTheme.chipPrimaryLabel : "white"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: chip.answersQuestion ? Math.min(implicitWidth, 240) : implicitWidth
                        text: chip.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: chip.primary ? OverlayTheme.chipPrimaryLabel : OverlayTheme.textPrimary
                        font.pixelSize: 11
                    }
                }
                onClicked: {
                    if (chip.answersQuestion)
                        strip.appState.questions.answerSpecificDetectedQuestion(chip.detectedQuestion)
                    else
                        strip.appState.questions.runDynamicAction(chip.actionId)
                }
            }
        }
    }
}
