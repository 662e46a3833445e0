import QtQuick
import QtQuick.Window
import Quillet.Settings
import Quillet.Overlay
import Quillet.App
import Quillet.Interview

Window {
    id: panel

    required property AppState appState
    required property MainWindowController windowController
    property OverlayNavigation navigation: null
    property InterviewCoordinator interview: null
    property bool appeared: false

    objectName: "quillet-main"
    title: "Quillet"

    // The assistant layout's chrome rows report their heights here (OverlayChromeProbe); once per
    // event-loop turn their sum goes to the root view, which sizes the collapsed panel from it.
    readonly property OverlayChromeHeights chromeHeights: OverlayChromeHeights {
        onHeightsApplied: total => rootView.controller.dockHeightMeasured(total)
    }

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
        chromeHeights: panel.chromeHeights
        panelFill: panel.windowController.panelFill
    }

    OverlayResizeHandles {
        anchors.fill: parent
        windowController: panel.windowController
        active: !SettingsStore.overlayMiniMode
    }
}
