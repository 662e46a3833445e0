import QtQuick
import QtQuick.Layouts
import Quillet.Overlay

// What the app reaches into and when, in three rows separated by dividers: meeting audio (with the
// real capture state), screen content and attached documents.
// API: meetingListening (bool: listening to meeting audio is on), systemAudioActive (bool: meeting audio
// is arriving). Give it a width; its height follows the rows.
Column {
    id: root

    property bool meetingListening: false
    property bool systemAudioActive: false

    TrustPanelContent {
        id: content
        meetingListening: root.meetingListening
        systemAudioActive: root.systemAudioActive
    }

    Repeater {
        model: content.rows

        delegate: Column {
            id: entry

            required property trustPanelRow modelData
            required property int index

            width: root.width

            Rectangle {
                objectName: "trustDivider"
                visible: entry.index > 0
                width: parent.width
                height: 1
                color: OverlayTheme.border
            }
            Item {
                objectName: "trustRow_" + entry.index
                width: parent.width
                implicitHeight: rowLayout.implicitHeight + 24
                Accessible.role: Accessible.StaticText
                Accessible.name: entry.modelData.label
                Accessible.description: content.accessibleValue(entry.modelData.status,
                                                                         entry.modelData.detail)

                RowLayout {
                    id: rowLayout
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.topMargin: 12
                    spacing: 12

                    Item {
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: 20
                        implicitHeight: 20
                        OverlaySymbol {
                            anchors.centerIn: parent
                            symbol: entry.modelData.symbol
                            size: 14
                            color: OverlayTheme.textSecondary
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        // Without a status the trailing 12 px stay free all the same.
                        Layout.rightMargin: status.visible ? 0 : 12
                        spacing: 4
                        Text {
                            text: entry.modelData.label
                            color: OverlayTheme.textPrimary
                            font.pixelSize: 13
                            font.weight: Font.Medium
                            Accessible.ignored: true
                        }
                        Text {
                            Layout.fillWidth: true
                            text: entry.modelData.detail
                            color: OverlayTheme.textSecondary
                            font.pixelSize: 11
                            wrapMode: Text.Wrap
                            Accessible.ignored: true
                        }
                    }
                    Text {
                        id: status
                        objectName: "trustStatus_" + entry.index
                        Layout.alignment: Qt.AlignTop
                        visible: text.length > 0
                        text: entry.modelData.status
                        color: OverlayTheme.textMuted
                        font.pixelSize: 11
                        maximumLineCount: 1
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
