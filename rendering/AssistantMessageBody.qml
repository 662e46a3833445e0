import QtQuick
import Quillet.Rendering

// The prose and code blocks of an answer, stacked in order.
Column {
    id: root

    required property AnswerBodyModel body

    spacing: 12

    Repeater {
        model: root.body
        delegate: Loader {
            id: entry
            required property string kind
            required property QtObject block
            required property real blockOpacity

            width: root.width
            opacity: blockOpacity
            sourceComponent: kind === "code" ? codeView : proseView

            Component {
                id: codeView
                CodeBlockView {
                    block: entry.block
                }
            }
            Component {
                id: proseView
                RenderedProseView {
                    prose: entry.block
                }
            }
        }
    }
}
