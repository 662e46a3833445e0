import QtQuick
import QtQuick.Templates as T
import Quillet.Overlay

// The kit's modal alert: a title and the content on the dark panel surface, the buttons (kit buttons,
// given as `buttons`) in a row at its foot, right-aligned. The scrim dims what lies under it.
T.Dialog {
    id: control

    default property alias body: bodyColumn.data
    property alias buttons: buttonRow.data

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth, 280)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    padding: 16
    topPadding: 8
    modal: true

    header: Text {
        objectName: "dialogTitle"
        text: control.title
        textFormat: Text.PlainText
        color: OverlayTheme.textPrimary
        font.pixelSize: 15
        font.weight: Font.DemiBold
        padding: 16
        bottomPadding: 0
        elide: Text.ElideRight
    }

    contentItem: Column {
        id: bodyColumn
        spacing: 8
    }

    footer: Item {
        implicitWidth: buttonRow.implicitWidth + 32
        implicitHeight: buttonRow.implicitHeight + 16
        Row {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.top: parent.top
            spacing: 8
        }
    }

    background: Rectangle {
        radius: 12
        color: OverlayTheme.brandOnyx
        border.width: 1
        border.color: OverlayTheme.controlOutline
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
}
