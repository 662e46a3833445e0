import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Permissions

// Header, the two permission cards, the first-run footnote and the one primary button.
Item {
    id: view

    required property PermissionSetupModel model

    implicitWidth: 520
    implicitHeight: 700

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 20

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                source: "qrc:/images/AppLogo.svg"
                sourceSize: Qt.size(88, 88)
                smooth: true
                Accessible.ignored: true
            }
            Text {
                objectName: "permissionHeading"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: view.model.heading
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 22
                font.bold: true
                Accessible.role: Accessible.Heading
            }
            Text {
                objectName: "permissionSubheading"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: view.model.subheading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textSecondary
                font.pixelSize: 13
            }
        }

        // Repeated cards sit in a plain Column: layouts keep pointers to items a Repeater destroys.
        Column {
            Layout.fillWidth: true
            spacing: 12

            PermissionCardView {
                objectName: "screenCard"
                width: parent.width
                card: view.model.screenCard
                onSelected: view.model.selectCard(card.cardId)
            }
            PermissionCardView {
                objectName: "accessibilityCard"
                width: parent.width
                card: view.model.accessibilityCard
                onSelected: view.model.selectCard(card.cardId)
            }
        }

        Item { Layout.fillHeight: true }

        Text {
            Layout.fillWidth: true
            visible: view.model.showsFootnote
            horizontalAlignment: Text.AlignHCenter
            text: view.model.footnote
            textFormat: Text.PlainText
            color: OverlayTheme.textSecondary
            font.pixelSize: 11
        }

        // Why the last action opened nothing, with the address to open by hand (selectable, to copy it).
        TextEdit {
            objectName: "actionProblem"
            Layout.fillWidth: true
            visible: text.length > 0
            readOnly: true
            selectByMouse: true
            text: view.model.actionProblem
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            horizontalAlignment: TextEdit.AlignHCenter
            color: view.model.screenCard.color("orange")
            font.pixelSize: 12
        }

        // Only what this session cannot give is missing: the way on without it.
        QuilletButton {
            objectName: "leaveButton"
            Layout.fillWidth: true
            visible: view.model.offersLeave
            controlSize: QuilletDesign.Large
            text: view.model.leaveLabel
            onClicked: view.model.leave()
        }

        QuilletButton {
            objectName: "primaryButton"
            Layout.fillWidth: true
            kind: QuilletDesign.Primary
            controlSize: QuilletDesign.Large
            text: view.model.primaryLabel
            enabled: !view.model.isRequesting
            Accessible.description: view.model.primaryHint
            onClicked: view.model.performPrimary()
        }
    }

    Keys.onReturnPressed: if (!view.model.isRequesting) view.model.performPrimary()
    Keys.onEnterPressed: if (!view.model.isRequesting) view.model.performPrimary()
    Component.onCompleted: forceActiveFocus()
}
