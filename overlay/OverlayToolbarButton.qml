import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A button of the overlay's toolbars: an icon, an optional caption and dropdown chevron, a tooltip, and a
// rounded highlight surface for hover, press, open menu and keyboard focus.
// API:
//   title (string, required)      accessibility name, tooltip, and the caption when `caption` is empty
//   symbol (string)               the icon (OverlayToolbarGlyph); or give `label` (Component) instead
//   fixedWidth (real, -1)         a fixed width; -1 hugs the content with 10 px side padding
//   isOpen (bool)                 the menu this button opens is showing
//   showsTooltip (bool)           tooltip even while the caption shows
//   help (string)                 a help tag: the tooltip whenever it is set, and the accessible description
//   caption (string)              caption text ("" means `title`)
//   alwaysShowsCaption (bool)     keep the caption in the compact toolbar
//   iconOnly (bool)               never a caption
//   showsDropdownIndicator (bool) a chevron after the caption
//   compact (bool)                the enclosing toolbar shows its compact form (bind from the toolbar)
//   menuOpen (bool)               a menu of the toolbar is open: no hover highlight on any of its buttons
//   signal clicked()
AbstractButton {
    id: root

    required property string title
    property string symbol
    property Component label: OverlayToolbarGlyph {
        symbol: root.symbol
        color: root.look.label
    }
    property real fixedWidth: -1
    property bool isOpen: false
    property bool showsTooltip: false
    property string help
    property string caption
    property bool alwaysShowsCaption: false
    property bool iconOnly: false
    property bool showsDropdownIndicator: false
    property bool compact: false
    property bool menuOpen: false

    property bool hovering: false
    readonly property toolbarLook look: OverlayKit.toolbarSurface(pressed, isOpen, hovering, visualFocus, enabled, menuOpen)
    readonly property bool showsCaption: OverlayKit.toolbarShowsCaption(iconOnly, compact, alwaysShowsCaption)

    // The compact form packs a little tighter: this desktop's fonts run wider, and the meeting toolbar must
    // fit the narrowest panel whole.
    implicitWidth: fixedWidth >= 0 ? fixedWidth : row.implicitWidth + (compact ? 12 : 20)
    implicitHeight: 32
    padding: 0
    focusPolicy: Qt.TabFocus
    opacity: look.opacity
    Accessible.name: title
    Accessible.role: Accessible.Button
    Accessible.selected: isOpen
    Accessible.description: help

    onMenuOpenChanged: if (menuOpen) hovering = false

    HoverHandler {
        id: hover
        onPointChanged: root.hovering = hovered && !root.menuOpen
        onHoveredChanged: root.hovering = hovered && !root.menuOpen
    }

    background: Rectangle {
        radius: 8
        color: Qt.rgba(1, 1, 1, root.look.fillOpacity)
        border.color: root.look.focusRing
        border.width: root.look.focusRingWidth
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: root.compact ? 6 : 8

            Loader {
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.label
            }
            Text {
                objectName: "caption"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.showsCaption
                text: root.caption.length > 0 ? root.caption : root.title
                textFormat: Text.PlainText
                color: root.look.label
                font.pixelSize: 12
                font.weight: Font.Medium
                maximumLineCount: 1
            }
            OverlaySymbol {
                objectName: "dropdownIndicator"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.showsDropdownIndicator
                symbol: "chevron.down"
                size: 10
                color: root.look.label
            }
        }
    }

    OverlayTooltipArea {
        anchors.fill: parent
        text: root.help.length > 0 ? root.help
                                   : OverlayKit.toolbarTooltip(root.title, root.isOpen, root.showsTooltip, root.compact,
                                                               root.iconOnly)
    }
}
