import QtQuick
import Quillet.Overlay
import Quillet.Chat

// "Preparing an answer…" with three dots whose bright one steps right every 0.35 s.
Row {
    id: row

    property int phase: ChatRules.loadingDotsPhase(Date.now())

    objectName: "loadingRow"
    spacing: 6

    Timer {
        interval: 50
        repeat: true
        running: row.visible
        onTriggered: row.phase = ChatRules.loadingDotsPhase(Date.now())
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Repeater {
            model: 3
            Rectangle {
                required property int index
                width: 5
                height: 5
                radius: 2.5
                color: "white"
                opacity: index === row.phase ? 0.85 : 0.35
            }
        }
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Preparing an answer…"
        textFormat: Text.PlainText
        color: OverlayTheme.textSecondary
        font.pixelSize: 11
    }
}
