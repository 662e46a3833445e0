import QtQuick
import QtQuick.Window
import Quillet.Meetingsetup
import Quillet.Overlay

// The window that holds the meeting setup form while the coordinator presents a setup.
Window {
    id: window

    required property MeetingSetupFormState form

    objectName: "quillet-meeting-setup"
    title: form.title
    width: 680
    height: 760
    minimumWidth: 560
    minimumHeight: 480
    color: OverlayTheme.brandOnyx

    MeetingSetupForm {
        anchors.fill: parent
        form: window.form
    }
}
