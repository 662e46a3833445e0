import QtQuick
import QtQuick.Window
import Quillet.Platform
import Quillet.Overlay

// The updater's prompt ("up to date", a failed check, or a newer version to download), as the kit's alert
// above the overlay: Return presses its default button, Escape and the close button dismiss it.
OverlayAlert {
    id: prompt

    required property UpdateController updates

    objectName: "quillet-update"
    title: updates.promptTitle
    message: updates.promptText
    shown: updates.promptVisible
    onDismissed: updates.dismiss()

    QuilletButton {
        objectName: "updateDismissButton"
        text: prompt.updates.offersDownload ? "Later" : "OK"
        onClicked: prompt.updates.dismiss()
    }
    QuilletButton {
        objectName: "updateDownloadButton"
        kind: QuilletDesign.Primary
        visible: prompt.updates.offersDownload
        text: "Download…"
        onClicked: prompt.updates.download()
    }
}
