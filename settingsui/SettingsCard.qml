import QtQuick
import QtQuick.Layouts
import Quillet.Overlay

// A titled group of a settings page: the section title above a rounded card that holds the rows.
// API: title (string, "" for none), the rows as children (stacked in a column, full width).
ColumnLayout {
    id: section

    property string title
    default property alias rows: body.data

    spacing: 8

    Text {
        Layout.fillWidth: true
        visible: section.title.length > 0
        text: section.title
        textFormat: Text.PlainText
        color: OverlayTheme.textSecondary
        font.pixelSize: 13
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 8
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.045)

        Column {
            id: body
            x: 16
            y: 4
            width: parent.width - 32
            spacing: 0
        }
    }
}
