import QtQuick
import Quillet.Meetingsetup
import Quillet.Overlay

// The readiness checklist: whether meeting audio can be recorded, whether anything was heard, and why the
// last check failed. It only shows what the coordinator's check reports.
Column {
    id: checklist

    required property ReadinessRowsState rows
    readonly property color rowColor: rows.audioState === ReadinessRowsState.Passed ? OverlayTheme.success
                                                                                      : OverlayTheme.textSecondary

    objectName: "readinessRows"
    spacing: 3

    Row {
        objectName: "audioReadinessRow"
        visible: checklist.rows.showsAudioRow
        width: checklist.width
        spacing: 6
        Accessible.role: Accessible.StaticText
        Accessible.name: "Audio capture available"
        Accessible.description: checklist.rows.audioAccessibleValue

        Item {
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            ActivitySpinner {
                anchors.fill: parent
                visible: checklist.rows.audioState === ReadinessRowsState.Checking
            }
            Text {
                anchors.centerIn: parent
                visible: checklist.rows.audioState !== ReadinessRowsState.Checking
                text: checklist.rows.audioState === ReadinessRowsState.Passed ? "\u2714" : "\u25CB"
                color: checklist.rowColor
                font.pixelSize: 11
            }
        }
        Text {
            width: parent.width - 20 - status.implicitWidth - 6
            text: "Audio capture available"
            color: checklist.rowColor
            font.pixelSize: 12
        }
        Text {
            id: status
            objectName: "audioReadinessStatus"
            text: checklist.rows.audioStatus
            color: checklist.rowColor
            font.pixelSize: 11
        }
    }
    Text {
        objectName: "audioDetectionLine"
        visible: checklist.rows.showsAudioRow
        width: checklist.width
        text: checklist.rows.detectionLine
        color: OverlayTheme.textSecondary
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "readinessError"
        visible: checklist.rows.errorText.length > 0
        width: checklist.width
        text: checklist.rows.errorText
        textFormat: Text.PlainText
        color: "orange"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
