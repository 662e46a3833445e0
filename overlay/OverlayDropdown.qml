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
QtObject {
    id: dropdown

    required property Item host
    required property Item anchorItem
    property bool presented: false
    property real menuWidth: 176
    property real menuHeight: 120
    property Component content

    signal triggered(string itemId)

    function dismiss() {
        presented = false
    }

    Component.onCompleted: host.register(dropdown)
    Component.onDestruction: if (host) host.unregister(dropdown)
}
