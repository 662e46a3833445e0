import QtQuick
import QtQuick.Window
import Quillet.Overlay
import Quillet.Permissions

// The permission setup window; its controller sets the name, title, size and place.
Window {
    id: window

    required property PermissionSetupModel model

    // A title bar with a close button only: no minimising, no maximising.
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: OverlayTheme.brandOnyx
    visible: false

    PermissionSetupView {
        anchors.fill: parent
        model: window.model
    }
}
