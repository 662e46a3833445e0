import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Overlay
import Quillet.Chat

// The typed-question composer: a one-line question field and the send button. It shows what its model
// says and reports what the user does; the owner writes the input and sends the question.
Rectangle {
    id: composer

    required property ComposerModel model
    property bool wantsFocus: false
    readonly property bool editing: questionField.editing

    signal edited(string text)
    signal submitRequested()

    function submit() {
        if (model.submitAllowed)
            submitRequested()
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
            text: composer.model.input
            placeholder: composer.model.placeholder
            wantsFocus: composer.wantsFocus
            onEdited: text => composer.edited(text)
            onSubmitted: composer.submit()
        }

        AbstractButton {
            id: send
            objectName: "sendButton"
            Layout.preferredHeight: 36
            leftPadding: 12
            rightPadding: 12
            enabled: composer.model.sendEnabled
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
                OverlaySymbol {
                    anchors.centerIn: parent
                    symbol: "paperplane.fill"
                    size: 13
                }
            }
            onClicked: composer.submit()
        }
    }
}
