import QtQuick
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Home

// What the home shows for an open setup when no setup form is given: the setup's own actions only,
// check, start or save, and cancel.
ColumnLayout {
    id: slot

    required property MeetingHomeModel home

    objectName: "meetingSetupSlot"
    spacing: 12

    Text {
        text: slot.home.scheduling ? "Schedule meeting" : "New meeting"
        textFormat: Text.PlainText
        color: OverlayTheme.textPrimary
        font.pixelSize: 20
        font.weight: Font.Medium
    }
    Text {
        objectName: "setupReadinessError"
        visible: text.length > 0
        Layout.fillWidth: true
        text: slot.home.readinessError
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "orange"
        font.pixelSize: 12
    }
    Row {
        spacing: 8
        QuilletButton {
            objectName: "setupCancelButton"
            text: "Cancel"
            onClicked: slot.home.cancelSetup()
        }
        QuilletButton {
            objectName: "setupCheckButton"
            visible: !slot.home.scheduling
            text: slot.home.checking ? "Checking…" : "Check readiness"
            enabled: !slot.home.checking
            onClicked: slot.home.checkReadiness()
        }
        QuilletButton {
            objectName: "setupStartButton"
            visible: !slot.home.scheduling
            kind: QuilletDesign.Primary
            text: "Start"
            enabled: slot.home.canStart && !slot.home.checking
            onClicked: slot.home.startChecked()
        }
        QuilletButton {
            objectName: "setupSaveScheduleButton"
            visible: slot.home.scheduling
            kind: QuilletDesign.Primary
            text: "Schedule"
            onClicked: slot.home.saveSchedule()
        }
    }
}
