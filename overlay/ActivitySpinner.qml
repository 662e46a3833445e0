import QtQuick
import QtQuick.Window
import Quillet.Overlay

// An indeterminate activity spinner: eight dots round a circle, the bright one stepping on ten times a
// second with a fading tail. It steps only while it is shown in a shown window, on the main thread's timer:
// an animation left running in a hidden window (the style's spinner runs its own on the render thread) keeps
// Qt Quick drawing every other window without pause, and a step rate well below the frame rate keeps the
// redraws of a long wait few.
// API: running (bool, default true), color (default OverlayTheme.textSecondary); size it with width/height.
Item {
    id: spinner

    property bool running: true
    property color color: OverlayTheme.textSecondary
    readonly property bool stepping: running && visible && Window.visibility !== Window.Hidden
    property int step: 0

    readonly property int dots: 8
    readonly property real dotSize: Math.max(2, Math.min(width, height) * 0.22)

    implicitWidth: 20
    implicitHeight: 20
    objectName: "activitySpinner"

    Timer {
        interval: 100
        repeat: true
        running: spinner.stepping
        onTriggered: spinner.step = (spinner.step + 1) % spinner.dots
    }

    Repeater {
        model: spinner.dots
        Rectangle {
            required property int index
            readonly property real angle: 2 * Math.PI * index / spinner.dots
            readonly property int behind: (spinner.step - index + spinner.dots) % spinner.dots
            width: spinner.dotSize
            height: spinner.dotSize
            radius: width / 2
            x: (spinner.width - width) / 2 + Math.sin(angle) * (spinner.width - width) / 2
            y: (spinner.height - height) / 2 - Math.cos(angle) * (spinner.height - height) / 2
            color: spinner.color
            opacity: spinner.running ? Math.max(0.2, 1 - behind * 0.15) : 0
        }
    }
}
