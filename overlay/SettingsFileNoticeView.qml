import QtQuick
import QtQuick.Layouts
import Quillet.Overlay

// The settings file's notice with its dismiss button; hidden while there is nothing to say.
Rectangle {
    id: view

    objectName: "settingsFileNotice"
    visible: SettingsFileNotice.text.length > 0
    implicitHeight: visible ? row.implicitHeight + 16 : 0
    radius: 8
    color: Qt.rgba(1, 0.62, 0.04, 0.10)
    border.color: Qt.rgba(1, 0.62, 0.04, 0.45)
    border.width: 1

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8
        OverlaySymbol {
            Layout.alignment: Qt.AlignTop
            symbol: "exclamationmark.triangle.fill"
            size: 12
            color: "#FF9F0A"
        }
        Text {
            objectName: "settingsFileNoticeText"
            Layout.fillWidth: true
            text: SettingsFileNotice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: OverlayTheme.textPrimary
            font.pixelSize: 12
        }
        QuilletButton {
            objectName: "dismissSettingsFileNotice"
            Layout.alignment: Qt.AlignTop
            text: "Dismiss"
            controlSize: QuilletDesign.Small
            onClicked: SettingsFileNotice.dismiss()
        }
    }
}
