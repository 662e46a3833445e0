import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Permissions
import Quillet.Platform

// One permission card, setup style (large, selectable) or compact (a row with a "Grant access" pill).
// Everything it shows comes from the card model.
Item {
    id: root

    required property PermissionCardModel card
    property bool hovering: false
    signal selected()
    signal pillClicked()

    readonly property bool setupStyle: !card.compact
    readonly property color tint: card.color(card.tint)

    implicitHeight: content.implicitHeight + (setupStyle ? 32 : 12)
    opacity: card.cardOpacity

    Accessible.role: Accessible.Button
    Accessible.name: card.accessibilityLabel
    // Qt Quick has no separate hint: a selectable card's hint follows its value.
    Accessible.description: card.isSelectable ? card.accessibilityValue + ". " + card.selectHint
                                              : card.accessibilityValue
    Accessible.selected: card.isCurrent
    Accessible.onPressAction: if (card.isSelectable) root.selected()

    // A selectable card is reached with Tab and chosen with Space, as a click chooses it; Return stays the
    // window's default button.
    activeFocusOnTab: card.isSelectable
    Keys.onSpacePressed: if (card.isSelectable) root.selected()

    // A new state of the card comes in with the default animation, unless the desktop asks for less motion.
    readonly property bool animates: !ReduceMotionWatcher.reduceMotion
    Behavior on opacity { enabled: root.animates; NumberAnimation { duration: 200 } }

    Rectangle {
        anchors.fill: parent
        visible: root.setupStyle
        radius: 14
        color: OverlayTheme.field // the control background
        border.width: root.card.isCurrent || root.activeFocus ? 1.5 : 1
        border.color: root.card.isCurrent || root.activeFocus
                      ? Qt.rgba(OverlayTheme.accentBlue.r, OverlayTheme.accentBlue.g, OverlayTheme.accentBlue.b, 0.55)
                      : Qt.rgba(1, 1, 1, 0.06)
        Behavior on border.color { enabled: root.animates; ColorAnimation { duration: 200 } }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: OverlayTheme.accentBlue
            opacity: root.card.isSelectable && root.hovering ? 0.06 : 0
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: root.card.isSelectable
        hoverEnabled: true
        cursorShape: root.card.isSelectable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onContainsMouseChanged: root.hovering = containsMouse
        onClicked: root.selected()
    }

    Row {
        id: content
        x: root.setupStyle ? 16 : 0
        y: root.setupStyle ? 16 : 6
        width: root.width - 2 * x
        spacing: root.setupStyle ? 14 : 10

        Rectangle {
            id: tile
            width: root.setupStyle ? 40 : 20
            height: root.setupStyle ? 40 : 20
            radius: 10
            color: root.setupStyle ? Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.14) : "transparent"
            OverlaySymbol {
                anchors.centerIn: parent
                symbol: root.card.symbol
                size: root.setupStyle ? 18 : 14
                color: root.tint
            }
        }

        Column {
            id: texts
            width: content.width - tile.width - trailing.width - 2 * content.spacing
            spacing: 4

            // The badge follows the title on its line while it fits, else on a line of its own, and wraps
            // within the column.
            Flow {
                objectName: "titleRow"
                width: parent.width
                spacing: 8
                Text {
                    width: Math.min(implicitWidth, parent.width)
                    text: root.card.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: OverlayTheme.textPrimary
                    font.pixelSize: root.setupStyle ? 14 : 13
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "cardBadge"
                    visible: root.card.showsBadge
                    width: Math.min(badge.implicitWidth + 12, parent.width)
                    height: badge.height + 4
                    radius: Math.min(height / 2, 8)
                    color: Qt.rgba(1, 1, 1, 0.12)
                    Text {
                        id: badge
                        objectName: "cardBadgeText"
                        x: 6
                        y: 2
                        width: parent.width - 12
                        text: root.card.badge
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
            }
            Text {
                width: parent.width
                text: root.card.detail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textSecondary
                font.pixelSize: root.setupStyle ? 13 : 11
            }
            Text {
                objectName: "statusText"
                width: parent.width
                visible: root.setupStyle
                text: root.card.statusText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.card.color(root.card.statusColor)
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            Text {
                objectName: "factText"
                width: parent.width
                visible: text.length > 0
                text: root.card.factText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: root.card.color("orange")
                font.pixelSize: root.setupStyle ? 12 : 11
            }
            TextEdit {
                width: parent.width
                visible: text.length > 0
                readOnly: true
                selectByMouse: true
                text: root.card.environmentText
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                color: root.card.color(root.card.environmentColor)
                font.pixelSize: root.setupStyle ? 12 : 11
            }
        }

        Item {
            id: trailing
            width: pill.visible ? pill.implicitWidth : 22
            height: 22
            OverlaySymbol {
                objectName: "trailingSymbol"
                anchors.centerIn: parent
                visible: !pill.visible
                symbol: root.card.trailingSymbol
                size: root.card.trailingSymbol === "chevron.right" ? 15 : 22
                color: root.card.color(root.card.trailingColor)
            }
            PermissionGrantPill {
                id: pill
                objectName: "grantPill"
                visible: root.card.pillLabel.length > 0
                text: root.card.pillLabel
                Accessible.description: root.card.pillHint
                onClicked: root.pillClicked()
            }
        }
    }
}
