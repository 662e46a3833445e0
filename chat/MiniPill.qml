import QtQuick
import Quillet.Settings
import Quillet.Overlay
import Quillet.Chat

// The 48-point round pill with the logo; a click without a drag opens the panel again.
Item {
    id: pill

    required property OverlayRootController controller
    required property color fill

    objectName: "miniPill"
    width: 48
    height: 48
    Accessible.role: Accessible.Button
    Accessible.name: "Expand Quillet; drag to move"
    Accessible.onPressAction: pill.controller.leaveMini()

    Rectangle {
        anchors.fill: parent
        radius: 24
        color: pill.fill
        opacity: 0.46
    }
    OverlayHoverHighlight {
        objectName: "miniPillHighlight"
        anchors.fill: parent
        cornerRadius: 24
    }
    Image {
        anchors.centerIn: parent
        width: 34
        height: 34
        source: SettingsStore.stealthFromScreenShare ? "qrc:/images/AppLogoStealth.svg" : "qrc:/images/AppLogo.svg"
        sourceSize: Qt.size(34, 34)
        fillMode: Image.PreserveAspectFit
    }
    OverlayWindowDragHandle {
        id: drag
        objectName: "miniPillHandle"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onTapped: pill.controller.leaveMini()
    }
}
