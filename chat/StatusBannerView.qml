import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Chat

// The one status banner: message, accent and two buttons; the root decides which case it is.
Rectangle {
    id: banner

    required property var model // {kind, message, accent, symbol, primaryTitle, secondaryTitle}
    signal primaryClicked(string kind)
    signal secondaryClicked(string kind)

    readonly property color accent: ChatRules.accentColor(model.accent || "")

    objectName: "statusBanner"
    implicitHeight: content.implicitHeight + 20
    radius: 10
    color: Qt.rgba(OverlayTheme.field.r, OverlayTheme.field.g, OverlayTheme.field.b, 0.95)
    border.color: Qt.rgba(accent.r, accent.g, accent.b, 0.5)
    border.width: 1
    clip: true

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Qt.rgba(banner.accent.r, banner.accent.g, banner.accent.b, 0.08)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        RowLayout {
            spacing: 6
            Image {
                Layout.alignment: Qt.AlignTop
                source: SymbolIcons.source(banner.model.symbol || "")
                sourceSize: Qt.size(11, 11)
                opacity: 0.9
            }
            Text {
                objectName: "statusBannerMessage"
                Layout.fillWidth: true
                text: banner.model.message || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }

        RowLayout {
            QuilletButton {
                objectName: "statusBannerPrimary"
                text: banner.model.primaryTitle || ""
                kind: QuilletDesign.Primary
                controlSize: QuilletDesign.Small
                onClicked: banner.primaryClicked(banner.model.kind)
            }
            QuilletButton {
                objectName: "statusBannerSecondary"
                visible: (banner.model.secondaryTitle || "").length > 0
                text: banner.model.secondaryTitle || ""
                kind: QuilletDesign.Secondary
                controlSize: QuilletDesign.Small
                onClicked: banner.secondaryClicked(banner.model.kind)
            }
        }
    }
}
