import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Chat
import Quillet.App
import Quillet.Interview

// The live transcript page of the workspace. It follows the newest line until the user scrolls; then
// "Follow latest" brings it back.
Item {
    id: page

    required property OverlayViewState viewState
    required property AppState appState
    required property InterviewCoordinator interview
    required property OverlayLayoutModel layout
    readonly property string latestTranscriptLine: appState.listening.latestTranscriptLine
    readonly property LiveTranscriptModel lines: LiveTranscriptModel {
        interview: page.interview
    }
    readonly property string emptyText: ChatRules.transcriptEmptyText(lines.count, latestTranscriptLine,
                                                                      layout.paused)
    readonly property string pendingLine: ChatRules.transcriptPendingLine(appState.listening.meetingListening,
                                                                          latestTranscriptLine, lines.lastLine)
    readonly property int lineCountOrAbsence: layout.meetingLive ? lines.count : -1

    function followIfDue() {
        if (viewState.followsTranscript)
            Qt.callLater(scrollToEnd)
    }
    function scrollToEnd() {
        flick.positionViewAtEnd()
    }

    objectName: "transcriptPage"

    onLineCountOrAbsenceChanged: followIfDue()
    onLatestTranscriptLineChanged: followIfDue()
    Component.onCompleted: followIfDue()

    QuilletButton {
        id: follow
        objectName: "followLatestButton"
        visible: !page.viewState.followsTranscript
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.margins: 8
        text: "Follow latest"
        onClicked: {
            page.viewState.followsTranscript = true
            page.scrollToEnd()
        }
    }

    // A list view makes only the lines in view: a new line costs the same at any length of meeting.
    ListView {
        id: flick
        objectName: "transcriptList"
        anchors.fill: parent
        anchors.topMargin: follow.visible ? follow.height + 16 : 0
        leftMargin: 16
        rightMargin: 16
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}
        model: page.lines

        // Any scroll of the user's (wheel and touchpad included) stops following the newest line.
        TranscriptScrollObserver {
            flickable: flick
            onUserScrollStarted: page.viewState.followsTranscript = false
        }

        header: Column {
            width: flick.width - 32
            spacing: 12
            // The page's margins above and below are in the header and the footer: the view's own
            // bottom margin is not counted when it moves to its end.
            topPadding: 16
            bottomPadding: 12

            Text {
                text: "Transcript"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 20
                font.weight: Font.Medium
            }
            Text {
                text: ChatRules.transcriptSubtitle(page.layout.paused)
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }
            Text {
                objectName: "transcriptEmptyText"
                visible: page.emptyText.length > 0
                width: parent.width
                text: page.emptyText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textSecondary
                font.pixelSize: 14
            }
        }
        delegate: TextEdit {
            required property string line
            objectName: "transcriptLine"
            width: flick.width - 32
            text: line
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: OverlayTheme.textPrimary
            font.pixelSize: 14
        }
        footer: Item {
            width: flick.width - 32
            height: (pending.visible ? pending.height + 12 : 0) + 16
            TextEdit {
                id: pending
                objectName: "transcriptPendingLine"
                y: 12
                visible: page.pendingLine.length > 0
                width: parent.width
                text: page.pendingLine
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                color: OverlayTheme.textSecondary
                font.pixelSize: 14
            }
        }
    }
}
