import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Chat
import Quillet.Interview

// Storage errors, warnings and the silence warning of the live meeting, and the offer to end it.
Rectangle {
    id: notices

    required property InterviewNoticeModel notice
    required property InterviewCoordinator interview

    objectName: "interviewNotices"
    implicitHeight: content.implicitHeight + 12
    color: Qt.rgba(0, 0, 0, 0.2)

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 6

        Text {
            objectName: "interviewNoticeLine"
            Layout.fillWidth: true
            visible: notices.notice.line.length > 0
            text: notices.notice.line
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: notices.notice.lineColor
            font.pixelSize: 11
        }

        RowLayout {
            visible: notices.notice.offersEnd
            spacing: 8
            Text {
                text: "Interview ended?"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 11
            }
            QuilletButton {
                objectName: "suggestEndButton"
                text: "End meeting"
                controlSize: QuilletDesign.Small
                onClicked: notices.interview.requestEnd()
            }
            QuilletButton {
                objectName: "keepListeningButton"
                text: "Keep listening"
                controlSize: QuilletDesign.Small
                onClicked: notices.interview.dismissEndSuggestion()
            }
        }
    }
}
