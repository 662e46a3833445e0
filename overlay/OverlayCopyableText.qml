import QtQuick
import QtQuick.Layouts
import Quillet.Overlay

// A text the user may need elsewhere, such as an address to open by hand or a file's full path: in one
// read-only line that selects with the mouse, from its start, with a Copy button beside it that puts the
// whole text on the clipboard. Its parts are named after it: "<objectName>Field" and "<objectName>Copy".
RowLayout {
    id: copyable

    property string text

    spacing: 8

    OverlayTextField {
        objectName: copyable.objectName + "Field"
        Layout.fillWidth: true
        implicitWidth: 120
        text: copyable.text
        readOnly: true
        selectByMouse: true
        font.pixelSize: 12
        // A long text shows its start, where it says what it is.
        onTextChanged: cursorPosition = 0
        Accessible.name: copyable.text
    }
    QuilletButton {
        objectName: copyable.objectName + "Copy"
        Layout.alignment: Qt.AlignVCenter
        text: "Copy"
        controlSize: QuilletDesign.Small
        onClicked: OverlayKit.copyToPasteboard(copyable.text)
    }
}
