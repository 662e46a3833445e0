import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Quillet.Platform
import Quillet.Overlay

Window {
    id: prompt

    required property UpdateController updates

    objectName: "quillet-update"
    title: "Software Update"
    width: 420
    height: 170
    visible: updates.promptVisible
    flags: Qt.Dialog
    color: "#1B1D23"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 10

        Text {
            text: prompt.updates.promptTitle
            textFormat: Text.PlainText
            color: "#F1F3F7"
            font.pixelSize: 15
            font.bold: true
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }
        Text {
            text: prompt.updates.promptText
            textFormat: Text.PlainText
            color: "#C9CDD6"
            font.pixelSize: 13
            Layout.fillWidth: true
            Layout.fillHeight: true
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            QuilletButton {
                objectName: "updateDismissButton"
                text: prompt.updates.offersDownload ? "Later" : "OK"
                onClicked: prompt.updates.dismiss()
            }
            QuilletButton {
                objectName: "updateDownloadButton"
                kind: QuilletDesign.Primary
                visible: prompt.updates.offersDownload
                text: "Download…"
                onClicked: prompt.updates.download()
            }
        }
    }

    onClosing: updates.dismiss()
}
