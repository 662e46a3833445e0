import QtQuick
import QtQuick.Window
import Quillet.Overlay
import Quillet.Permissions

// The permission setup window; its controller sets the name, title, size and place.
Window {
    id: window

    required property PermissionSetupModel model

    flags: Qt.Dialog
    color: OverlayTheme.brandOnyx
    visible: false

    PermissionSetupView {
        anchors.fill: parent
        model: window.model
    }
}
