import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Chat
import Quillet.Interview
import Quillet.Home

// The top row of the assistant column and of the workspace: New meeting, meeting state or back, the
// drag area, Mini and Hide.
Item {
    id: controls

    required property OverlayLayoutModel layout
    required property OverlayNavigation navigation
    required property OverlayRootController controller
    required property MainWindowController windowController
    // The assistant column's row offers the New meeting control; the workspace's has neither.
    property InterviewCoordinator interview: null
    property Item dropdownHost: null

    objectName: "windowControls"
    implicitHeight: row.implicitHeight + 14

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 12

        Loader {
            objectName: "newMeetingSlot"
            active: controls.interview !== null && controls.dropdownHost !== null
            visible: active && !controls.controller.isExpanded && controls.layout.presentsDashboard
            sourceComponent: NewMeetingControl {
                interview: controls.interview
                dropdownHost: controls.dropdownHost
                navigation: controls.navigation
            }
        }

        Row {
            objectName: "meetingStateLabel"
            visible: !controls.controller.isExpanded && !controls.layout.presentsDashboard
            spacing: 5
            OverlaySymbol {
                anchors.verticalCenter: parent.verticalCenter
                symbol: controls.layout.meetingStateSymbol
                size: 12
                color: OverlayTheme.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: controls.layout.meetingStateText
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }
        }

        OverlayToolbarButton {
            objectName: "backToAssistantButton"
            visible: controls.controller.isExpanded
            title: "Back to assistant"
            alwaysShowsCaption: true
            symbol: "arrow.left"
            onClicked: controls.navigation.back()
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            OverlayWindowDragHandle {
                anchors.fill: parent
            }
        }

        OverlayToolbarButton {
            objectName: "miniButton"
            title: "Mini"
            alwaysShowsCaption: true
            symbol: "arrow.down.right.and.arrow.up.left"
            onClicked: controls.controller.chooseMini()
        }

        OverlayToolbarButton {
            objectName: "hideButton"
            title: "Hide"
            alwaysShowsCaption: true
            symbol: "eye.slash"
            onClicked: controls.windowController.hideOverlayByUser()
        }
    }
}
