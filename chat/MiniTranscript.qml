import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Chat

// The small transcript block of the assistant column: the latest line, or in meeting focus mode the
// newest lines of each side. In a column that is short of room the block gives way (down to its
// headers and each side's newest line) before the chat: the earlier lines go, each whole, from the top.
ColumnLayout {
    id: mini

    required property MiniTranscriptModel transcript
    readonly property bool focusMode: transcript.focusMode
    readonly property bool hasFocusContent: transcript.hasYouContent || transcript.hasMeetingContent

    signal openRequested()

    // The lines before a side's newest one, in a room that is cut from the top: a line that does not
    // fit whole is not drawn, so no slice of it shows above the lines that do.
    component EarlierLines: Item {
        id: room
        required property var lines
        property color color: OverlayTheme.textPrimary
        property string lineName: ""

        visible: lines.length > 0
        clip: true
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: earlier.implicitHeight
        Layout.maximumHeight: earlier.implicitHeight
        Layout.minimumHeight: 0

        // The lines sit in a plain column: Qt 6.4 layouts keep stale pointers to repeated items the
        // repeater destroys while the layout is hidden, and crash on the next resize.
        Column {
            id: earlier
            width: parent.width
            y: parent.height - height
            spacing: 6
            Repeater {
                model: room.lines
                Text {
                    required property string modelData
                    objectName: room.lineName
                    width: parent.width
                    opacity: earlier.y + y >= -0.5 ? 1 : 0
                    text: modelData
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: room.color
                    font.pixelSize: 12
                }
            }
        }
    }

    objectName: "miniTranscript"
    spacing: 6
    Layout.fillHeight: true
    Layout.preferredHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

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
        Layout.minimumHeight: implicitHeight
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
        Layout.minimumHeight: implicitHeight
        text: "Waiting for meeting audio…"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 13
        font.weight: Font.Medium
    }

    Text {
        visible: mini.focusMode && mini.transcript.hasYouContent
        Layout.minimumHeight: implicitHeight
        text: "YOU"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 0.5
    }
    EarlierLines {
        lines: mini.transcript.youEarlierLines
    }
    Text {
        visible: text.length > 0
        Layout.fillWidth: true
        Layout.minimumHeight: implicitHeight
        text: mini.transcript.youLatestLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: OverlayTheme.textPrimary
        font.pixelSize: 13
    }

    Rectangle {
        visible: mini.focusMode && mini.transcript.hasYouContent && mini.transcript.hasMeetingContent
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: OverlayTheme.border
    }
    Text {
        visible: mini.focusMode && mini.transcript.hasMeetingContent
        Layout.minimumHeight: implicitHeight
        text: "MEETING"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 0.5
    }
    EarlierLines {
        objectName: "meetingLinesRoom"
        lines: mini.transcript.meetingEarlierLines
        color: OverlayTheme.textSecondary
        lineName: "meetingLine"
    }
    Text {
        objectName: "meetingLine"
        visible: text.length > 0
        Layout.fillWidth: true
        Layout.minimumHeight: implicitHeight
        text: mini.transcript.meetingLatestLine
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: OverlayTheme.textSecondary
        font.pixelSize: 12
    }
}
