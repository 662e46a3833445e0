import QtQuick
import Quillet.Overlay

// Thin grips along the panel's edges and corners: pressing one hands the drag to the window manager's own
// resize (the panel is frameless). Lay it over the whole window, above the content.
// API: windowController (MainWindowController), active (bool: the panel may be resized now).
Item {
    id: handles

    property MainWindowController windowController: null
    property bool active: true

    readonly property int grip: 5
    readonly property int corner: 12

    component Grip: MouseArea {
        required property int edges
        enabled: handles.active && handles.windowController !== null
        visible: enabled
        acceptedButtons: Qt.LeftButton
        onPressed: handles.windowController.startUserResize(edges)
    }

    Grip { objectName: "resizeTop"; edges: Qt.TopEdge; cursorShape: Qt.SizeVerCursor
        x: handles.corner; width: parent.width - 2 * handles.corner; height: handles.grip }
    Grip { objectName: "resizeBottom"; edges: Qt.BottomEdge; cursorShape: Qt.SizeVerCursor
        x: handles.corner; y: parent.height - height; width: parent.width - 2 * handles.corner; height: handles.grip }
    Grip { objectName: "resizeLeft"; edges: Qt.LeftEdge; cursorShape: Qt.SizeHorCursor
        y: handles.corner; width: handles.grip; height: parent.height - 2 * handles.corner }
    Grip { objectName: "resizeRight"; edges: Qt.RightEdge; cursorShape: Qt.SizeHorCursor
        x: parent.width - width; y: handles.corner; width: handles.grip; height: parent.height - 2 * handles.corner }
    Grip { objectName: "resizeTopLeft"; edges: Qt.TopEdge | Qt.LeftEdge; cursorShape: Qt.SizeFDiagCursor
        width: handles.corner; height: handles.corner }
    Grip { objectName: "resizeTopRight"; edges: Qt.TopEdge | Qt.RightEdge; cursorShape: Qt.SizeBDiagCursor
        x: parent.width - width; width: handles.corner; height: handles.corner }
    Grip { objectName: "resizeBottomLeft"; edges: Qt.BottomEdge | Qt.LeftEdge; cursorShape: Qt.SizeBDiagCursor
        y: parent.height - height; width: handles.corner; height: handles.corner }
    Grip { objectName: "resizeBottomRight"; edges: Qt.BottomEdge | Qt.RightEdge; cursorShape: Qt.SizeFDiagCursor
        x: parent.width - width; y: parent.height - height; width: handles.corner; height: handles.corner }
}
