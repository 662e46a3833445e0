import QtQuick

// A menu drawn inside the panel by an OverlayDropdownHost, anchored to an item.
// API:
//   host (OverlayDropdownHost, required)  who draws it
//   anchorItem (Item, required)           the presenting view; clicks on it are not caught by the host
//   presented (bool)                      shown while true; the owner toggles it, `dismiss()` clears it
//   menuWidth, menuHeight (real)          the requested size (cut to fit the host)
//   content (Component)                   what the dropdown shows
//   dismiss()                             close it (sets `presented` to false)
//   signal triggered(string itemId)       a row of its action menu was chosen, after the menu closed
// A menu belongs to the view that presents it: while the anchor is hidden, disabled or in a hidden window
// (the panel gave way to a workspace page, the mini pill, or was hidden) it is not drawn, and it closes.
QtObject {
    id: dropdown

    required property Item host
    required property Item anchorItem
    property bool presented: false
    property real menuWidth: 176
    property real menuHeight: 120
    property Component content

    signal triggered(string itemId)

    readonly property bool anchorShown: anchorItem.visible && anchorItem.enabled && anchorItem.Window.window !== null
                                        && anchorItem.Window.window.visible

    function dismiss() {
        presented = false
    }
    // Looked at once the change that hid the anchor has settled: a toolbar trading its form for the other
    // hides one anchor and shows another in the same turn, and the menu moves over rather than closing.
    function dismissUnlessShown() {
        if (presented && !anchorShown)
            dismiss()
    }

    onAnchorShownChanged: if (!anchorShown) Qt.callLater(dropdown.dismissUnlessShown)
    onPresentedChanged: if (presented && !anchorShown) Qt.callLater(dropdown.dismissUnlessShown)

    Component.onCompleted: host.register(dropdown)
    Component.onDestruction: if (host) host.unregister(dropdown)
}
