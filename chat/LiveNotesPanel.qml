import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Records
import Quillet.Chat
import Quillet.Settings
import Quillet.Account

// The live meeting notes inside the overlay: a header (title, status, Copy, Export, close) over either
// an empty state that says why there are no notes, or the list of notes, newest at the bottom, each with
// a context menu to copy or delete it.
// API:
//   notes (LiveMeetingNotes)            the app's live notes (AppState.liveNotes)
//   settings, auth                      SettingsStore and AuthService (the shared ones)
//   panelState (LiveNotesPanelState)    made from the three above; tests give their own
//   signal closeRequested()             the close button ("Back to Assist"); the host closes the pane
//   signal exportRequested(string format)  "html" or "markdown"; the host calls the app's export, which
//                                          reports in the status line
Item {
    id: root

    required property LiveMeetingNotes notes
    property SettingsStore settings: null
    property AuthService auth: null
    property LiveNotesPanelState panelState: LiveNotesPanelState {
        notes: root.notes
        settings: root.settings
        auth: root.auth
    }

    signal closeRequested()
    signal exportRequested(string format)

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            id: header
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8

            Text {
                text: "Meeting notes"
                color: OverlayTheme.textPrimary
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "notesStatus"
                Layout.fillWidth: true
                text: root.panelState.statusText
                textFormat: Text.PlainText
                color: root.panelState.statusIsWarning ? Qt.rgba(1, 0.62, 0.04, 0.9) : OverlayTheme.textMuted
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item {
                id: copyButton
                objectName: "copyButton"
                visible: root.panelState.showsCopy
                implicitWidth: copyRow.implicitWidth + 8
                implicitHeight: copyRow.implicitHeight + 4
                Accessible.role: Accessible.Button
                Accessible.name: copyLabel.text

                OverlayHoverHighlight {
                    anchors.fill: parent
                    cornerRadius: 6
                    tooltip: "Copy notes as Markdown"
                }
                Row {
                    id: copyRow
                    anchors.centerIn: parent
                    spacing: 4
                    OverlaySymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: root.panelState.copied ? "checkmark" : "doc.on.doc"
                        size: 11
                        color: OverlayTheme.textSecondary
                    }
                    Text {
                        id: copyLabel
                        objectName: "copyLabel"
                        text: root.panelState.copied ? "Copied" : "Copy"
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 11
                    }
                }
                TapHandler {
                    onTapped: root.panelState.copyMarkdown()
                }
            }
            Item {
                id: exportButton
                objectName: "exportButton"
                visible: root.panelState.showsExport
                implicitWidth: exportLabel.implicitWidth + 8
                implicitHeight: exportLabel.implicitHeight + 4
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: "Export"

                Text {
                    id: exportLabel
                    anchors.centerIn: parent
                    text: "Export"
                    color: OverlayTheme.textPrimary
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
                TapHandler {
                    onTapped: exportMenu.presented = !exportMenu.presented
                }
            }
            Item {
                objectName: "closeButton"
                implicitWidth: 20
                implicitHeight: 20
                Accessible.role: Accessible.Button
                Accessible.name: "Back to Assist"

                OverlaySymbol {
                    anchors.centerIn: parent
                    symbol: "xmark"
                    size: 10
                    color: OverlayTheme.textMuted
                }
                OverlayTooltipArea {
                    anchors.fill: parent
                    text: "Back to Assist"
                }
                TapHandler {
                    onTapped: root.closeRequested()
                }
            }
        }

        Column {
            objectName: "emptyState"
            visible: root.notes.count === 0
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 6

            OverlaySymbol {
                symbol: "list.bullet.rectangle"
                size: 18
                color: OverlayTheme.textMuted
            }
            Text {
                objectName: "emptyText"
                width: parent.width
                text: root.panelState.emptyText
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
        Item {
            visible: root.notes.count === 0
            Layout.fillHeight: true
        }

        ListView {
            id: list
            objectName: "notesList"
            visible: root.notes.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 7
            topMargin: 4
            bottomMargin: 4
            model: root.notes
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: OverlayScrollBar {}

            // A new or removed note brings the last one into view; so does the list's first height (a
            // pane opened on its notes has none when its count arrives, and an end measured then lies
            // past the content).
            onCountChanged: if (count > 0) Qt.callLater(scrollToEnd)
            onHeightChanged: if (count > 0) Qt.callLater(scrollToEnd)
            function scrollToEnd() {
                if (height <= 0)
                    return
                const end = Math.max(originY + contentHeight + bottomMargin - height, originY - topMargin)
                if (Math.abs(end - contentY) < 0.5)
                    return
                toEnd.from = contentY
                toEnd.to = end
                toEnd.restart()
            }
            NumberAnimation {
                id: toEnd
                target: list
                property: "contentY"
                duration: 200
                easing.type: Easing.OutCubic
            }

            delegate: Item {
                id: noteRow

                required property int index
                required property string text
                required property string body
                required property int kind
                required property string timeLabel

                width: ListView.view.width
                implicitHeight: Math.max(column.implicitHeight, time.implicitHeight)
                height: implicitHeight

                Item {
                    id: icon
                    width: 12
                    height: 14
                    y: tag.visible ? tag.height + 1 : 0
                    OverlaySymbol {
                        anchors.centerIn: parent
                        visible: noteRow.kind !== LiveMeetingNotes.Note
                        symbol: root.panelState.symbolFor(noteRow.kind)
                        size: 10
                        color: OverlayTheme.brandMist
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        visible: noteRow.kind === LiveMeetingNotes.Note
                        width: 4
                        height: 4
                        radius: 2
                        color: OverlayTheme.textMuted
                    }
                }
                Column {
                    id: column
                    anchors.left: icon.right
                    anchors.leftMargin: 7
                    anchors.right: time.left
                    anchors.rightMargin: 6
                    spacing: 1
                    Text {
                        id: tag
                        objectName: "noteTag"
                        visible: text.length > 0
                        text: root.panelState.tagFor(noteRow.kind)
                        color: OverlayTheme.brandMist
                        font.pixelSize: 9
                        font.bold: true
                    }
                    TextEdit {
                        objectName: "noteBody"
                        width: parent.width
                        text: noteRow.body
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        color: OverlayTheme.textBody
                        font: QuilletDesign.font(12.5)
                    }
                }
                Text {
                    id: time
                    anchors.right: parent.right
                    text: noteRow.timeLabel
                    color: OverlayTheme.textMuted
                    font.pixelSize: 10
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: noteMenu.popup()
                }
                OverlayMenu {
                    id: noteMenu
                    objectName: "noteMenu"
                    OverlayMenuItem {
                        text: "Copy"
                        onTriggered: root.panelState.copyNote(noteRow.index)
                    }
                    OverlayMenuItem {
                        text: "Delete"
                        destructive: true
                        onTriggered: root.panelState.deleteNote(noteRow.index)
                    }
                }
            }
        }
    }

    OverlayDropdown {
        id: exportMenu
        host: dropdownHost
        anchorItem: exportButton
        menuWidth: 200
        menuHeight: 2 * 28 + 8
        onTriggered: format => root.exportRequested(format)
        content: Component {
            OverlayActionMenu {
                objectName: "exportMenu"
                dropdown: exportMenu
                items: [OverlayKit.menuItem("html", "Word / HTML"), OverlayKit.menuItem("markdown", "Markdown / Obsidian")]
                onDismissRequested: exportMenu.dismiss()
            }
        }
    }
    OverlayDropdownHost {
        id: dropdownHost
        anchors.fill: parent
    }
}
