import QtQuick
import QtQuick.Controls
import Quillet.Overlay

// The composer's one-line question input. Return and keypad Enter submit (also with Shift); with Ctrl,
// Alt or Meta held they do nothing here (Ctrl+Return is the app's answer shortcut). The field never
// clears itself: the owner writes `text`.
// API:
//   text (string)          what the field shows; an outside change is written in only when it differs,
//                          so typing, caret and selection are never disturbed
//   placeholder (string)   shown while empty
//   wantsFocus (bool)      while true, the field starts editing when its window is the active one (an
//                          inactive window starts nothing; a click in the field always does)
//   editing (bool, read)   the field has the keyboard focus; an owner that keeps one focus flag for
//                          both directions sets it from `onEditingChanged`
//   signal edited(string text)   every change the user makes
//   signal submitted()           Return or keypad Enter, even in an empty field
FocusScope {
    id: root

    property string text
    property string placeholder
    property bool wantsFocus: false
    readonly property bool editing: input.activeFocus

    signal edited(string text)
    signal submitted()

    implicitHeight: input.implicitHeight
    implicitWidth: 120

    function takeFocusIfWanted() {
        if (!root.wantsFocus || input.activeFocus || !root.Window.window || !root.Window.window.active)
            return
        input.forceActiveFocus()
    }

    onTextChanged: if (input.text !== root.text) input.text = root.text
    onWantsFocusChanged: Qt.callLater(root.takeFocusIfWanted)
    Connections {
        target: root.Window.window
        function onActiveChanged() { Qt.callLater(root.takeFocusIfWanted) }
    }

    TextField {
        id: input
        objectName: "questionInput"
        anchors.fill: parent
        text: root.text
        placeholderText: root.placeholder
        placeholderTextColor: Qt.rgba(1, 1, 1, 0.6)
        color: "white"
        font.pixelSize: 13
        leftPadding: 0
        rightPadding: 0
        background: null
        selectByMouse: true
        Accessible.name: "Question"
        onTextEdited: root.edited(text)
        Keys.onPressed: event => {
            const outcome = OverlayKit.questionFieldKey(event.key, event.modifiers)
            if (outcome === OverlayKit.PassOn)
                return
            event.accepted = true
            if (outcome === OverlayKit.Submit)
                root.submitted()
        }
    }
}
