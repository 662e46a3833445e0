import QtQuick
import Quillet.Overlay

// A toolbar that shows its full form when it fits the width it is given and its compact form otherwise,
// even when the compact form does not fit either.
// API: `content` (Component whose root has a `property bool compact`, passed on to its buttons); read-only
// `compact` (bool): the form shown. Give the toolbar a width; its height follows the content.
Item {
    id: root

    property Component content
    readonly property bool compact: OverlayKit.toolbarUsesCompactForm(full.implicitWidth, width)
    readonly property Item shownForm: compact ? compactForm : full

    implicitWidth: shownForm.implicitWidth
    implicitHeight: shownForm.implicitHeight

    // Both forms exist so the full one can be measured while the compact one shows.
    Loader {
        id: full
        objectName: "fullForm"
        sourceComponent: root.content
        visible: !root.compact
        onLoaded: item.compact = false
    }
    Loader {
        id: compactForm
        objectName: "compactForm"
        sourceComponent: root.content
        visible: root.compact
        onLoaded: item.compact = true
    }
}
