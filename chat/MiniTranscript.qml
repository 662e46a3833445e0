import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Chat

// The small transcript block of the assistant column: the latest line, or in meeting focus mode the
// newest lines of each side.
ColumnLayout {
    id: mini

    required property MiniTranscriptModel transcript
    readonly property bool focusMode: transcript.focusMode
    readonly property bool hasFocusContent: transcript.hasYouContent || transcript.hasMeetingContent

    signal openRequested()

    objectName: "miniTranscript"
    spacing: 6

    // The block is the way to the whole transcript: a click opens the transcript page.
    Accessible.role: Accessible.Button
    Accessible.name: "Open transcript"
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        objectName: "openTranscript"
        onTapped: mini.openRequested()
    }

    Text {
        objectName: "miniTranscriptLine"
        visible: !mini.focusMode
        Layout.fillWidth: true
        text: mini.transcript.line
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: OverlayTheme.textPrimary
        font.pixelSize: 12
        font.weight: Font.Medium
    }

    Text {
        visible: mini.focusMode && !mini.hasFocusContent
        text: "Waiting for meeting audio…"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 13
        font.weight: Font.Medium
    }

    Text {
        visible: mini.focusMode && mini.transcript.hasYouContent
        text: "YOU"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 0.5
    }
    // The lines sit in a plain column: Qt 6.4 layouts keep stale pointers to repeated items the
    // repeater destroys while the layout is hidden, and crash on the next resize. Where the block is
    // short of room each section is cut from the top: the newest lines stay on screen.
    Item {
        visible: youLines.count > 0
        clip: true
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: youColumn.implicitHeight
        Layout.maximumHeight: youColumn.implicitHeight
        Layout.minimumHeight: 0
        Column {
            id: youColumn
            width: parent.width
            y: parent.height - height
            spacing: 6
            Repeater {
                id: youLines
                model: mini.transcript.youLines
                Text {
                    required property string modelData
                    required property int index
                    width: parent.width
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: OverlayTheme.textPrimary
                    font.pixelSize: index === youLines.count - 1 ? 13 : 12
                }
            }
        }
    }

    Rectangle {
        visible: mini.focusMode && mini.transcript.hasYouContent && mini.transcript.hasMeetingContent
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: OverlayTheme.border
    }
    Text {
        visible: mini.focusMode && mini.transcript.hasMeetingContent
        text: "MEETING"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 0.5
    }
    Item {
        objectName: "meetingLinesRoom"
        visible: meetingLines.count > 0
        clip: true
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: meetingColumn.implicitHeight
        Layout.maximumHeight: meetingColumn.implicitHeight
        Layout.minimumHeight: 0
        Column {
            id: meetingColumn
            width: parent.width
            y: parent.height - height
            spacing: 6
            Repeater {
                id: meetingLines
                model: mini.transcript.meetingLines
                Text {
                    required property string modelData
                    objectName: "meetingLine"
                    width: parent.width
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 12
                }
            }
        }
    }
}
