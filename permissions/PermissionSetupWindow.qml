import QtQuick
import QtQuick.Window
import Quillet.Overlay
import Quillet.Permissions

// The permission setup window; its controller sets the name, title, size and place.
Window {
    id: window

    required property PermissionSetupModel model

    // A dialog framed by the kit: a close button, no minimising, no maximising. Its close button asks the
    // window to close, as the window manager's close key does.
    flags: Qt.Dialog | Qt.FramelessWindowHint
    color: OverlayTheme.brandOnyx
    visible: false

    PermissionSetupView {
        anchors.fill: parent
        model: window.model
    }
    OverlayWindowChrome {
        anchors.fill: parent
        onCloseRequested: window.close()
    }
}
