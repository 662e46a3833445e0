import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.App
import Quillet.Interview
import Quillet.Chat

// The meetings page of the workspace: why it was opened (the status line, such as "Start an interview
// from Home first."), and the ways on: start a meeting, resume the stopped one, or look through History.
Item {
    id: page

    required property AppState appState
    required property InterviewCoordinator interview
    required property OverlayNavigation navigation
    required property OverlayLayoutModel layout

    signal historyRequested()

    objectName: "meetingsPage"

    ColumnLayout {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 12

        Text {
            text: "Meetings"
            textFormat: Text.PlainText
            color: OverlayTheme.textPrimary
            font.pixelSize: 20
            font.weight: Font.Medium
        }
        Text {
            objectName: "meetingsStatus"
            visible: text.length > 0
            Layout.fillWidth: true
            text: page.appState.status
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: OverlayTheme.textSecondary
            font.pixelSize: 13
        }
        Row {
            spacing: 8
            QuilletButton {
                objectName: "meetingsNewMeetingButton"
                visible: !page.layout.meetingLive
                enabled: !page.layout.transitioning
                kind: QuilletDesign.Primary
                text: "New meeting"
                onClicked: {
                    page.interview.quickStart("")
                    page.navigation.back()
                }
            }
            QuilletButton {
                objectName: "meetingsResumeButton"
                visible: !page.layout.meetingLive && page.layout.hasStoppedInterview
                enabled: !page.layout.transitioning
                text: "Resume"
                onClicked: {
                    page.interview.quickStart(page.interview.stoppedInterviewId)
                    page.navigation.back()
                }
            }
            QuilletButton {
                objectName: "meetingsHistoryButton"
                text: "History"
                onClicked: page.historyRequested()
            }
        }
    }
}
