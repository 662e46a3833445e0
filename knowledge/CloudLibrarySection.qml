import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Knowledge

// The "Cloud library" section of the library page, present only while the user is signed in. Each time it
// comes into view it loads the cloud copy's counts; what it shows and allows is decided in
// CloudLibrarySectionState (the app's own unless a host passes another).
Loader {
    id: host

    property CloudLibrarySectionState cloud: CloudLibrarySectionState

    objectName: "cloudLibrarySection"
    active: cloud !== null && cloud.shown
    visible: active

    sourceComponent: ColumnLayout {
        width: host.width
        spacing: 8

        Component.onCompleted: host.cloud.appeared()
        Component.onDestruction: host.cloud.disappeared()

        Text {
            text: "Cloud library"
            color: OverlayTheme.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        OverlaySwitch {
            objectName: "cloudSyncSwitch"
            text: "Sync documents to cloud"
            checked: host.cloud.syncDocumentsToCloud
            onToggled: host.cloud.syncDocumentsToCloud = checked
        }
        RowLayout {
            spacing: 8
            QuilletButton {
                objectName: "cloudSyncNowButton"
                text: "Sync now"
                enabled: host.cloud.syncEnabled
                onClicked: host.cloud.syncToCloud()
            }
            QuilletButton {
                objectName: "cloudRetryStatusButton"
                text: "Retry loading status"
                visible: host.cloud.cloudRefreshFailed
                enabled: !host.cloud.cloudKBBusy
                onClicked: host.cloud.refreshCloudStats()
            }
        }
        Text {
            objectName: "cloudStatusLine"
            Layout.fillWidth: true
            visible: host.cloud.cloudKBLine.length > 0
            text: host.cloud.cloudKBLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: OverlayTheme.textSecondary
            font.pixelSize: 11
        }
    }
}
