import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A text field of the library page; multi-line ones grow between their minimum and maximum lines.
ScrollView {
    id: field

    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property int minimumLines: 1
    property int maximumLines: 1
    readonly property real lineHeight: 18

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.min(Math.max(area.contentHeight, minimumLines * lineHeight), maximumLines * lineHeight) + 16
    clip: true

    TextArea {
        id: area
        objectName: field.objectName + "Input"
        wrapMode: field.maximumLines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
        textFormat: TextEdit.PlainText
        color: OverlayTheme.textPrimary
        placeholderTextColor: OverlayTheme.textMuted
        font.pixelSize: 13
        // One-line fields take no line breaks: Return starts nothing.
        Keys.onReturnPressed: (event) => event.accepted = field.maximumLines === 1
        Keys.onEnterPressed: (event) => event.accepted = field.maximumLines === 1
        background: Rectangle {
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.06)
            border.color: area.activeFocus ? OverlayTheme.brandMist : OverlayTheme.controlOutline
        }
    }
}
