import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Account
import Quillet.Chat
import Quillet.Interview

// The saved meetings of the signed-in account: the list by day, or the detail of the open meeting
// with its transcript. Deleting asks first.
Item {
    id: pane

    required property OverlayViewState viewState
    required property InterviewCoordinator interview
    required property HistoryDeletion historyDeletion
    readonly property historyDetail detail: history.detail
    readonly property bool showsDetail: detail.shown
    // No "Recover storage" button here: the notice is told without the step that needs it.
    readonly property string storageError: interview.storageErrorWithoutRecovery
    readonly property string failedDeletionId: interview.failedDeletionID

    function exportRecord(id) {
        interview.download(id)
    }
    function loadSelection() {
        if (viewState.historySelection.length > 0)
            interview.loadDetails(viewState.historySelection)
    }

    objectName: "historyPane"

    HistoryListModel {
        id: history
        records: pane.interview.interviewRecords
        userID: AuthService.userID
        liveID: pane.interview.liveMeetingId
        selection: pane.viewState.historySelection
    }

    Connections {
        target: pane.viewState
        function onHistorySelectionChanged() { pane.loadSelection() }
    }
    Component.onCompleted: loadSelection()

    // Storage problems, and where the last export went.
    // As wide as the pane, never wider: a long notice (one naming a file) wraps.
    component ErrorBanner: ColumnLayout {
        visible: pane.storageError.length > 0 || pane.interview.downloadNotice.length > 0
        Layout.fillWidth: true
        spacing: 8
        RowLayout {
            visible: pane.storageError.length > 0
            Layout.fillWidth: true
            spacing: 6
            OverlaySymbol {
                Layout.alignment: Qt.AlignTop
                symbol: "exclamationmark.triangle"
                size: 13
                color: ChatRules.accentColor("orange")
            }
            Text {
                objectName: "historyError"
                Layout.fillWidth: true
                text: pane.storageError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ChatRules.accentColor("orange")
                font.pixelSize: 13
            }
        }
        // The file or folder the notice names briefly, in full, for the user to find or copy.
        OverlayCopyableText {
            objectName: "historyErrorFile"
            visible: pane.storageError.length > 0 && text.length > 0
            Layout.fillWidth: true
            text: pane.interview.storageErrorFile
        }
        Text {
            objectName: "historyDownloadNotice"
            visible: text.length > 0
            Layout.fillWidth: true
            text: pane.interview.downloadNotice
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: OverlayTheme.textSecondary
            font.pixelSize: 12
        }
        QuilletButton {
            objectName: "retryDeletionButton"
            visible: pane.failedDeletionId.length > 0
            text: "Retry deletion"
            destructive: true
            onClicked: {
                const id = pane.failedDeletionId
                pane.historyDeletion.deleteRequested(id)
            }
        }
    }

    Flickable {
        id: list
        objectName: "historyList"
        visible: !pane.showsDetail
        anchors.fill: parent
        contentWidth: width
        contentHeight: listColumn.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}

        ColumnLayout {
            id: listColumn
            x: 16
            y: 16
            width: list.width - 32
            spacing: 20

            ErrorBanner {}
            Text {
                text: "History"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 28
            }
            Text {
                objectName: "historyEmpty"
                visible: history.count === 0
                text: history.emptyText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 14
            }
            // A plain column around the repeater: Qt 6.4 layouts keep stale pointers to repeated items
            // destroyed while the layout is hidden.
            Column {
                visible: history.count > 0
                Layout.fillWidth: true
                spacing: 10
                Repeater {
                    model: history
                    Column {
                        id: row
                        required property int index
                        required property string meetingId
                        required property string title
                        required property string subtitle
                        required property string icon
                        required property bool canExport
                        required property string exportHelp
                        required property bool canDelete
                        required property string accessibleName
                        required property string dayTitle
                        required property bool startsDay
                        width: parent.width
                        spacing: 10
                        Text {
                            visible: row.startsDay
                            topPadding: row.index > 0 ? 10 : 0
                            text: row.dayTitle
                            textFormat: Text.PlainText
                            color: OverlayTheme.textSecondary
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                        Rectangle {
                            objectName: "historyRow"
                            width: parent.width
                            implicitHeight: rowLayout.implicitHeight + 22
                            radius: 12
                            color: Qt.rgba(1, 1, 1, rowHover.hovered ? 0.07 : 0.035)
                            Accessible.name: row.accessibleName

                            HoverHandler { id: rowHover }
                            TapHandler { onTapped: pane.viewState.historySelection = row.meetingId }

                            RowLayout {
                                id: rowLayout
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 14
                                anchors.topMargin: 11
                                anchors.bottomMargin: 11
                                spacing: 14

                                Rectangle {
                                    Layout.preferredWidth: 38
                                    Layout.preferredHeight: 38
                                    radius: 9
                                    color: Qt.rgba(1, 1, 1, 0.06)
                                    OverlaySymbol {
                                        anchors.centerIn: parent
                                        symbol: row.icon
                                        size: 15
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 3
                                    Text {
                                        Layout.fillWidth: true
                                        text: row.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: OverlayTheme.textPrimary
                                        font.pixelSize: 15
                                        font.weight: Font.Medium
                                    }
                                    Text {
                                        objectName: "historyRowSubtitle"
                                        Layout.fillWidth: true
                                        text: row.subtitle
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        color: OverlayTheme.textSecondary
                                        font.pixelSize: 12
                                    }
                                }
                                ChatIconButton {
                                    objectName: "historyExportButton"
                                    symbol: "square.and.arrow.down"
                                    help: row.exportHelp
                                    actionEnabled: row.canExport
                                    onClicked: pane.exportRecord(row.meetingId)
                                }
                                ChatIconButton {
                                    objectName: "historyDeleteButton"
                                    symbol: "trash"
                                    help: "Delete meeting"
                                    actionEnabled: row.canDelete
                                    onClicked: pane.historyDeletion.request(row.meetingId)
                                }
                                ChatIconButton {
                                    objectName: "historyOpenButton"
                                    symbol: "chevron.right"
                                    help: "Open meeting"
                                    onClicked: pane.viewState.historySelection = row.meetingId
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "historyDetail"
        visible: pane.showsDetail
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 16

            ErrorBanner {}
            OverlayControlButton {
                objectName: "historyBackButton"
                Layout.leftMargin: -6
                text: "History"
                symbol: "arrow.left"
                Accessible.name: "Back to history"
                onClicked: pane.viewState.historySelection = ""
            }
            RowLayout {
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        Layout.fillWidth: true
                        text: pane.detail.title
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 28
                    }
                    Row {
                        spacing: 6
                        OverlaySymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: pane.detail.icon
                            size: 13
                            color: OverlayTheme.textSecondary
                        }
                        Text {
                            text: pane.detail.subtitle
                            textFormat: Text.PlainText
                            color: OverlayTheme.textSecondary
                            font.pixelSize: 13
                        }
                    }
                }
                // The tooltip sits beside the button so that it also shows while export is unavailable.
                Item {
                    implicitWidth: detailExport.implicitWidth
                    implicitHeight: detailExport.implicitHeight
                    QuilletButton {
                        id: detailExport
                        objectName: "historyDetailExportButton"
                        anchors.fill: parent
                        text: "Export"
                        symbol: "square.and.arrow.down"
                        controlSize: QuilletDesign.Large
                        enabled: pane.detail.canExport
                        onClicked: pane.exportRecord(pane.detail.id)
                    }
                    OverlayTooltipArea {
                        anchors.fill: parent
                        text: pane.detail.exportHelp
                    }
                }
                QuilletButton {
                    objectName: "resumeFromHistoryButton"
                    visible: pane.detail.canResume
                    text: "Resume meeting"
                    kind: QuilletDesign.Primary
                    controlSize: QuilletDesign.Large
                    onClicked: pane.interview.openSetup(pane.detail.id)
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.preferredHeight: 1
            color: OverlayTheme.border
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 16
            Layout.bottomMargin: 8
            Text {
                text: "Transcript"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 20
            }
            Item { Layout.fillWidth: true }
            ChatIconButton {
                objectName: "copyTranscriptButton"
                symbol: "doc.on.doc"
                help: pane.detail.copyHelp
                actionEnabled: pane.detail.hasTranscript
                accessibleName: "Copy transcript"
                onClicked: OverlayKit.copyToPasteboard(pane.detail.transcript)
            }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: transcriptColumn.implicitHeight + 16
            clip: true
            ScrollBar.vertical: OverlayScrollBar {}

            Column {
                id: transcriptColumn
                x: 16
                width: parent.width - 32
                spacing: 12

                Row {
                    visible: !pane.detail.hasDetails
                    spacing: 8
                    ActivitySpinner {
                        width: 16
                        height: 16
                    }
                    Text {
                        text: "Opening meeting…"
                        textFormat: Text.PlainText
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 14
                    }
                }
                Text {
                    visible: pane.detail.hasDetails && pane.detail.lines.length === 0
                    text: "No transcript was captured."
                    textFormat: Text.PlainText
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 14
                }
                Repeater {
                    model: pane.detail.hasDetails ? pane.detail.lines : []
                    TextEdit {
                        objectName: "historyTranscriptLine"
                        required property string modelData
                        width: transcriptColumn.width
                        text: modelData
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 14
                    }
                }
            }
        }
    }

    OverlayDialog {
        id: deleteDialog
        objectName: "deleteMeetingDialog"
        anchors.centerIn: parent
        title: "Delete meeting?"
        visible: pane.historyDeletion.confirming
        onClosed: pane.historyDeletion.cancel()

        Text {
            objectName: "deleteMeetingMessage"
            text: "This removes the saved transcript and answers."
            textFormat: Text.PlainText
            color: OverlayTheme.textPrimary
            font.pixelSize: 13
        }
        buttons: [
            QuilletButton {
                objectName: "cancelDeleteButton"
                text: "Cancel"
                onClicked: pane.historyDeletion.cancel()
            },
            QuilletButton {
                objectName: "confirmDeleteButton"
                text: "Delete"
                destructive: true
                onClicked: pane.historyDeletion.confirm()
            }
        ]
    }
}
