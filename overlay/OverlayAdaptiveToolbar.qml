import QtQuick
import Quillet.Overlay

// A toolbar that shows its full form when it fits the width it is given and its compact form otherwise.
// A content that also has an overflow form (a `property bool overflowing` on its root) shows it when even
// the compact form does not fit: its less-used items go into an overflow menu. Without one, the compact
// form shows when neither fits.
// API: `content` (Component whose root has a `property bool compact`, passed on to its buttons, and
// optionally `property bool overflowing`); read-only `compact` (bool) and `overflowing` (bool): the form
// shown. Give the toolbar a width; its height follows the content.
Item {
    id: root

    property Component content
    readonly property bool hasOverflowForm: overflowForm.item !== null && overflowForm.item.overflowing === true
    readonly property int form: OverlayKit.toolbarForm(full.implicitWidth, compactForm.implicitWidth,
                                                       hasOverflowForm, width)
    readonly property bool compact: form !== OverlayKit.Full
    readonly property bool overflowing: form === OverlayKit.Overflow
    readonly property Item shownForm: form === OverlayKit.Full ? full
                                    : form === OverlayKit.Compact ? compactForm : overflowForm

    implicitWidth: shownForm.implicitWidth
    implicitHeight: shownForm.implicitHeight

    // Every form exists so each can be measured while another shows.
    Loader {
        id: full
        objectName: "fullForm"
        sourceComponent: root.content
        visible: root.form === OverlayKit.Full
        onLoaded: item.compact = false
    }
    Loader {
        id: compactForm
        objectName: "compactForm"
        sourceComponent: root.content
        visible: root.form === OverlayKit.Compact
        onLoaded: item.compact = true
    }
    Loader {
        id: overflowForm
        objectName: "overflowForm"
        sourceComponent: root.content
        visible: root.form === OverlayKit.Overflow
        onLoaded: {
            item.compact = true
            if (item.hasOwnProperty("overflowing"))
                item.overflowing = true
        }
    }
}
