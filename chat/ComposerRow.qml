import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Overlay
import Quillet.Chat

// The typed-question composer: a one-line question field and the send button.
Rectangle {
    id: composer

    required property var root
    readonly property var appState: root.appState

    function submit() {
        if (!appState)
            return
        if (!ChatRules.submitAllowed(root.captureSolvePhase, appState.chat.isLoading, root.isCapturingScreen,
                                     appState.chat.input))
            return
        root.setOverlayCollapsed(false)
        appState.chat.submitTypedQuestion()
    }

    implicitHeight: row.implicitHeight + 16
    color: Qt.rgba(OverlayTheme.brandMist.r, OverlayTheme.brandMist.g, OverlayTheme.brandMist.b, 0.025)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 16

        OverlayQuestionField {
            id: questionField
            objectName: "questionField"
            Layout.fillWidth: true
            Layout.minimumHeight: 28
            text: composer.appState ? composer.appState.chat.input : ""
            placeholder: ChatRules.composerPlaceholder(composer.root.captureSolvePhase, composer.root.captureSolveError,
                                                       composer.root.hasMessages, SettingsStore.overlayCollapsed)
            wantsFocus: composer.root.inputFocused
            onEdited: text => {
                if (composer.appState)
                    composer.appState.chat.input = text
            }
            onSubmitted: composer.submit()
            onEditingChanged: composer.root.inputFocused = editing
        }

        AbstractButton {
            id: send
            objectName: "sendButton"
            Layout.preferredHeight: 36
            leftPadding: 12
            rightPadding: 12
            enabled: composer.appState ? ChatRules.sendEnabled(composer.root.captureSolvePhase,
                                                                composer.appState.chat.isLoading,
                                                                composer.appState.chat.input) : false
            opacity: enabled ? 1 : 0.5
            hoverEnabled: true
            Accessible.name: "Send question"
            background: Rectangle {
                radius: 8
                color: OverlayTheme.brandCoral
            }
            contentItem: Item {
                implicitWidth: 13
                implicitHeight: 13
                OverlayTooltipArea {
                    anchors.fill: parent
                    text: "Send question · Return"
                }
                Image {
                    anchors.centerIn: parent
                    source: SymbolIcons.source("paperplane.fill")
                    sourceSize: Qt.size(13, 13)
                }
            }
            onClicked: composer.submit()
        }
    }
}
