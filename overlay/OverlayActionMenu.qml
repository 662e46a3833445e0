import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// A list of actions inside a dropdown, for the mouse and fully for the keyboard: Up/Down (wrapping),
// Home/End, Return, keypad Enter or Space run the highlighted row, Escape closes, Tab closes and moves
// the focus on (Shift+Tab back). Keys with Ctrl, Alt or Meta held pass on untouched. While shown the
// menu holds the keyboard focus; closing it gives the focus back to where it was, with the question
// field's caret and selection, unless something else took the focus meanwhile.
// API:
//   dropdown (OverlayDropdown, required)  the dropdown showing the menu: it reports the chosen row (triggered)
//   items (list of actionMenuItem: ChatRules' menus, or OverlayKit.menuItem() for fixed rows)
//   activeIndex (int)        the highlighted row; starts on the first selected row, else 0
//   signal dismissRequested() close the menu (the owner clears its dropdown); always before a row runs
// A dropdown of n rows shows them all with menuHeight n * 28 + 8.
FocusScope {
    id: menu

    required property OverlayDropdown dropdown
    // actionMenuItem values (Qt 6.4 declares no lists of value types).
    property var items: []
    property int activeIndex: 0

    signal dismissRequested()

    property Item previousFocus: null
    property int savedSelectionStart: -1
    property int savedSelectionEnd: -1
    property bool focusReturned: false

    implicitWidth: 176
    implicitHeight: items.length * 28 + 8

    function dismiss() {
        restoreFocus()
        dismissRequested()
    }

    function activate(index) {
        if (index < 0 || index >= items.length)
            return
        const itemId = items[index].id
        const owner = dropdown // closing destroys the menu; its dropdown stays
        dismiss()
        owner.triggered(itemId)
    }

    function captureFocus() {
        const win = menu.Window.window
        if (!win || menu.activeFocus)
            return
        const previous = win.activeFocusItem
        previousFocus = previous
        if (previous && previous.selectionStart !== undefined) {
            savedSelectionStart = previous.selectionStart
            savedSelectionEnd = previous.selectionEnd
        } else {
            savedSelectionStart = -1
            savedSelectionEnd = -1
        }
        menu.forceActiveFocus()
    }

    function restoreFocus() {
        if (focusReturned || !menu.activeFocus)
            return
        focusReturned = true
        const win = menu.Window.window
        const previous = previousFocus
        if (previous && previous.Window.window === win && previous.visible) {
            previous.forceActiveFocus()
            if (savedSelectionStart >= 0
                    && OverlayKit.selectionRestorable(savedSelectionStart, savedSelectionEnd, previous.length))
                previous.select(savedSelectionStart, savedSelectionEnd)
        } else if (win) {
            menu.focus = false
            win.contentItem.forceActiveFocus()
        }
    }

    onItemsChanged: activeIndex = OverlayKit.menuIndexAfterItemsChanged(activeIndex, items.length)
    // Keyboard or hover moves bring the active row into view with a short ease-out (no desktop-wide
    // reduce-motion switch exists to honour).
    onActiveIndexChanged: {
        if (activeIndex < 0 || activeIndex >= items.length)
            return
        const from = list.contentY
        list.positionViewAtIndex(activeIndex, ListView.Contain)
        const to = list.contentY
        if (from === to)
            return
        list.contentY = from
        scroll.to = to
        scroll.restart()
    }
    Component.onCompleted: {
        activeIndex = OverlayKit.menuInitialIndex(items.map(item => item.selected))
        if (activeIndex < items.length)
            list.positionViewAtIndex(activeIndex, ListView.Contain)
        Qt.callLater(captureFocus)
    }
    Component.onDestruction: restoreFocus()

    Keys.onPressed: event => {
        const step = OverlayKit.menuKeyStep(event.key, event.modifiers, activeIndex, items.length)
        if (!step.consumed) {
            event.accepted = false
            return
        }
        event.accepted = true
        activeIndex = step.activeIndex
        if (step.focusStep !== 0) {
            const win = menu.Window.window
            const forward = step.focusStep > 0
            dismiss()
            Qt.callLater(() => {
                const from = win ? win.activeFocusItem : null
                const next = from ? from.nextItemInFocusChain(forward) : null
                if (next)
                    next.forceActiveFocus()
            })
            return
        }
        if (step.activate >= 0)
            activate(step.activate)
        else if (step.dismiss)
            dismiss()
    }

    ListView {
        id: list
        objectName: "menuList"
        anchors.fill: parent
        anchors.margins: 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: menu.items

        NumberAnimation {
            id: scroll
            target: list
            property: "contentY"
            duration: 100
            easing.type: Easing.OutCubic
        }

        delegate: AbstractButton {
            id: row

            required property actionMenuItem modelData
            required property int index

            objectName: "menuRow_" + modelData.id
            width: ListView.view.width
            height: 28
            leftPadding: 8
            rightPadding: 8
            focusPolicy: Qt.NoFocus
            Accessible.name: modelData.title
            Accessible.description: modelData.help
            Accessible.selected: modelData.selected

            onClicked: menu.activate(index)

            HoverHandler {
                onHoveredChanged: if (hovered) menu.activeIndex = row.index
            }

            background: Rectangle {
                radius: 6
                color: Qt.rgba(1, 1, 1, row.index === menu.activeIndex ? 0.1 : 0)
            }

            contentItem: Item {
                OverlaySymbol {
                    id: icon
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.symbol !== ""
                    width: visible ? 18 : 0
                    height: 16
                    symbol: row.modelData.symbol
                    size: 12
                    color: OverlayTheme.textPrimary
                }
                Text {
                    anchors.left: icon.right
                    anchors.leftMargin: icon.visible ? 8 : 0
                    anchors.right: check.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.title
                    textFormat: Text.PlainText
                    color: OverlayTheme.textPrimary
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                OverlaySymbol {
                    id: check
                    objectName: "selectedMark"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.selected
                    width: visible ? 11 : 0
                    symbol: "checkmark"
                    size: 11
                    color: OverlayTheme.textPrimary
                }
            }

            OverlayTooltipArea {
                anchors.fill: parent
                text: row.modelData.help
            }
        }
    }
}
