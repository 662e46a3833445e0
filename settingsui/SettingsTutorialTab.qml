import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Settingsui

// The quick guide: three titled groups of short steps. Read-only; it only scrolls.
Flickable {
    id: page

    objectName: "settingsQuickGuide"
    contentHeight: column.implicitHeight + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    QuickGuide { id: guide }

    ColumnLayout {
        id: column
        y: 8
        width: page.width
        spacing: 16

        Repeater {
            model: guide.sections

            delegate: SettingsCard {
                id: section

                required property var modelData

                Layout.fillWidth: true
                title: modelData.title

                Repeater {
                    model: section.modelData.steps

                    delegate: Column {
                        id: step

                        required property var modelData

                        width: parent ? parent.width : 0

                        Row {
                            width: parent.width
                            topPadding: 12
                            bottomPadding: 12
                            spacing: 12
                            Accessible.role: Accessible.StaticText
                            Accessible.name: step.modelData.title + ", " + step.modelData.feature + ", "
                                             + step.modelData.benefit

                            Item {
                                width: 20
                                height: 20
                                OverlaySymbol {
                                    anchors.centerIn: parent
                                    visible: !step.modelData.usesStealthGlyph
                                    symbol: step.modelData.symbol
                                    size: 14
                                    color: OverlayTheme.textSecondary
                                }
                                IncognitoIcon {
                                    anchors.fill: parent
                                    anchors.margins: 2
                                    visible: step.modelData.usesStealthGlyph
                                    color: OverlayTheme.textSecondary
                                    lineWidth: 1.6
                                }
                            }
                            Column {
                                width: parent.width - 32
                                spacing: 4

                                RowLayout {
                                    width: parent.width
                                    spacing: 12
                                    Text {
                                        text: step.modelData.title
                                        textFormat: Text.PlainText
                                        color: OverlayTheme.textPrimary
                                        font.pixelSize: 13
                                        font.weight: Font.Medium
                                    }
                                    Item { Layout.fillWidth: true }
                                    Text {
                                        text: step.modelData.feature
                                        textFormat: Text.PlainText
                                        color: OverlayTheme.textMuted
                                        font.pixelSize: 11
                                    }
                                }
                                Text {
                                    width: parent.width
                                    text: step.modelData.benefit
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    color: OverlayTheme.textSecondary
                                    font.pixelSize: 11
                                }
                                Item {
                                    visible: step.modelData.showsCaptureIllustration
                                    width: Math.min(parent.width, 260)
                                    height: visible ? illustration.height + 6 : 0
                                    CaptureIllustration {
                                        id: illustration
                                        y: 6
                                        width: parent.width
                                        caption: guide.captureCaption
                                    }
                                }
                            }
                        }
                        Rectangle {
                            visible: !step.modelData.isLast
                            width: parent.width
                            height: 1
                            color: OverlayTheme.border
                        }
                    }
                }
            }
        }
    }
}
