import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Chat

// The small transcript block of the assistant column: the latest line, or in meeting focus mode the
// newest lines of each side.
ColumnLayout {
    id: mini

    required property var root
    readonly property var focusLines: root.meetingFocusMode
                                      ? ChatRules.focusTranscript(root.liveTranscript, root.latestTranscriptLine)
                                      : ({})
    readonly property bool hasFocusContent: focusLines.hasYouContent === true || focusLines.hasMeetingContent === true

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
        onTapped: mini.root.openTranscript()
    }

    Text {
        objectName: "miniTranscriptLine"
        visible: !mini.root.meetingFocusMode
        Layout.fillWidth: true
        text: ChatRules.miniTranscriptLine(mini.root.latestTranscriptLine)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        color: OverlayTheme.textPrimary
        font.pixelSize: 12
        font.weight: Font.Medium
    }

    Text {
        visible: mini.root.meetingFocusMode && !mini.hasFocusContent
        text: "Waiting for meeting audio…"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 13
        font.weight: Font.Medium
    }

    Text {
        visible: mini.root.meetingFocusMode && mini.focusLines.hasYouContent === true
        text: "YOU"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 0.5
    }
    // The lines sit in a plain column: Qt 6.4 layouts keep stale pointers to repeated items the
    // repeater destroys while the layout is hidden, and crash on the next resize.
    Column {
        visible: youLines.count > 0
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            id: youLines
            model: mini.root.meetingFocusMode ? (mini.focusLines.youRecent || []) : []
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
                font.pixelSize: index === mini.focusLines.youRecent.length - 1 ? 13 : 12
            }
        }
    }

    Rectangle {
        visible: mini.root.meetingFocusMode && mini.focusLines.hasYouContent === true
                 && mini.focusLines.hasMeetingContent === true
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: OverlayTheme.border
    }
    Text {
        visible: mini.root.meetingFocusMode && mini.focusLines.hasMeetingContent === true
        text: "MEETING"
        textFormat: Text.PlainText
        color: OverlayTheme.textMuted
        font.pixelSize: 10
        font.bold: true
        font.letterSpacing: 0.5
    }
    Column {
        visible: meetingLines.count > 0
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            id: meetingLines
            model: mini.root.meetingFocusMode ? (mini.focusLines.meetingRecent || []) : []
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
