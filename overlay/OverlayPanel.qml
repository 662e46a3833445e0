import QtQuick
import QtQuick.Window
import Quillet
import "../chat"

Window {
    id: panel

    required property AppState appState
    required property QtObject windowController
    property OverlayNavigation navigation: null
    property var interview: null
    property bool appeared: false

    objectName: "quillet-main"
    title: "Quillet"

    // The root view's window actions run once the panel is on screen for the first time.
    onVisibleChanged: if (visible && !appeared) {
        appeared = true
        rootView.controller.appear()
    }

    OverlayRootView {
        id: rootView
        anchors.fill: parent
        appState: panel.appState
        windowController: panel.windowController
        navigation: panel.navigation
        interview: panel.interview
        panelFill: panel.windowController.panelFill
    }
}
