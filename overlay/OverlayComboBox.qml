import QtQuick
import QtQuick.Templates as T
import Quillet.Overlay

// The kit's picker: an outlined dark field with a chevron, and its list drawn like the kit's menus.
// Same API as the toolkit's combo box (model, textRole, valueRole, currentIndex, activated).
T.ComboBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 8
    rightPadding: 8 + indicator.width + 6
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45

    delegate: T.ItemDelegate {
        id: row
        required property var model
        required property var modelData
        required property int index
        width: ListView.view.width
        implicitHeight: 26
        leftPadding: 8
        rightPadding: 8
        hoverEnabled: true
        highlighted: control.highlightedIndex === index
        contentItem: Row {
            spacing: 6
            OverlaySymbol {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "checkmark"
                size: 11
                color: OverlayTheme.textPrimary
                opacity: control.currentIndex === row.index ? 1 : 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.textRole ? (Array.isArray(control.model) ? row.modelData[control.textRole]
                                                                       : row.model[control.textRole])
                                       : row.modelData
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 13
                elide: Text.ElideRight
            }
        }
        background: Rectangle {
            radius: 6
            color: row.highlighted || row.hovered ? OverlayTheme.glassSurfaceStrong : "transparent"
        }
    }

    indicator: OverlaySymbol {
        x: control.width - width - 8
        y: (control.height - height) / 2
        symbol: "chevron.down"
        size: 11
        color: OverlayTheme.textSecondary
    }

    contentItem: Text {
        text: control.displayText
        textFormat: Text.PlainText
        color: OverlayTheme.textPrimary
        font.pixelSize: 13
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 30
        radius: 6
        color: control.hovered || control.pressed ? OverlayTheme.brandOnyxMuted : OverlayTheme.field
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? OverlayTheme.brandMist : OverlayTheme.controlOutline
    }

    popup: T.Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            radius: 8
            color: OverlayTheme.brandOnyx
            border.width: 1
            border.color: OverlayTheme.controlOutline
        }
    }
}
