import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Chat

// The one status banner: message, accent and two buttons; its model decides which case it is.
Rectangle {
    id: view

    required property StatusBannerModel banner
    signal primaryClicked(int kind)
    signal secondaryClicked(int kind)

    readonly property color accent: banner.accent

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
        color: Qt.rgba(view.accent.r, view.accent.g, view.accent.b, 0.08)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 6

        RowLayout {
            spacing: 6
            OverlaySymbol {
                objectName: "statusBannerSymbol"
                Layout.alignment: Qt.AlignTop
                symbol: view.banner.symbol
                size: 11
                color: Qt.rgba(view.banner.accent.r, view.banner.accent.g, view.banner.accent.b, 0.9)
            }
            Text {
                objectName: "statusBannerMessage"
                Layout.fillWidth: true
                text: view.banner.message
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
                text: view.banner.primaryTitle
                kind: QuilletDesign.Primary
                controlSize: QuilletDesign.Small
                onClicked: view.primaryClicked(view.banner.kind)
            }
            QuilletButton {
                objectName: "statusBannerSecondary"
                visible: view.banner.secondaryTitle.length > 0
                text: view.banner.secondaryTitle
                kind: QuilletDesign.Secondary
                controlSize: QuilletDesign.Small
                onClicked: view.secondaryClicked(view.banner.kind)
            }
        }
    }
}
