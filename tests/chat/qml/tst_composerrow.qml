import QtQuick
import QtTest
import Quillet.App
import Quillet.Chat
import "TestItems.js" as TestItems

TestCase {
    id: testCase

    name: "ComposerRow"
    when: windowShown
    visible: true // a TestCase is hidden by default: the component must be on screen to be clicked
    width: 620
    height: 120

    Component {
        id: rowComponent
        ComposerRow {
            width: 600
            model: ComposerModel {}
        }
    }

    SignalSpy {
        id: submits
        signalName: "submitRequested"
    }

    SignalSpy {
        id: edits
        signalName: "edited"
    }

    function makeComposer(inputs) {
        const row = createTemporaryObject(rowComponent, testCase)
        verify(row, "the composer is created")
        for (const name in inputs)
            row.model[name] = inputs[name]
        submits.target = row
        submits.clear()
        edits.target = row
        edits.clear()
        const input = TestItems.named(row, "questionInput")
        input.forceActiveFocus()
        tryVerify(() => input.activeFocus)
        return row
    }

    function test_returnSends_data() {
        return [
            { tag: "Return", key: Qt.Key_Return, modifiers: Qt.NoModifier, sends: true },
            { tag: "keypad Enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, sends: true },
            { tag: "Ctrl+Return (the app's answer shortcut)", key: Qt.Key_Return, modifiers: Qt.ControlModifier,
              sends: false },
            { tag: "Alt+Return", key: Qt.Key_Return, modifiers: Qt.AltModifier, sends: false }
        ]
    }

    function test_returnSends(data) {
        makeComposer({ input: "How do I reverse a list?" })
        keyClick(data.key, data.modifiers)
        compare(submits.count, data.sends ? 1 : 0)
    }

    function test_nothingToSend_data() {
        return [
            { tag: "empty", inputs: { input: "" }, buttonEnabled: false },
            { tag: "blank", inputs: { input: "   " }, buttonEnabled: false },
            { tag: "answering", inputs: { input: "Why?", isLoading: true }, buttonEnabled: false },
            { tag: "reading the screen", inputs: { input: "Why?", capturePhase: CaptureSolveState.Reading }, buttonEnabled: false },
            { tag: "grabbing the screen", inputs: { input: "Why?", isCapturingScreen: true }, buttonEnabled: true }
        ]
    }

    function test_nothingToSend(data) {
        const row = makeComposer(data.inputs)
        const send = TestItems.named(row, "sendButton")
        compare(send.enabled, data.buttonEnabled)
        compare(send.opacity, data.buttonEnabled ? 1 : 0.5)
        keyClick(Qt.Key_Return)
        mouseClick(send)
        compare(submits.count, 0)
    }

    function test_sendButtonSends() {
        const row = makeComposer({ input: "Why?" })
        const send = TestItems.named(row, "sendButton")
        verify(send.enabled)
        mouseClick(send)
        compare(submits.count, 1)
    }

    function test_showsTheModel() {
        const row = makeComposer({ capturePhase: CaptureSolveState.Empty, captureError: "No text was found on the screen." })
        const input = TestItems.named(row, "questionInput")
        compare(input.placeholderText, "No text was found on the screen.")
        row.model.input = "Typed elsewhere"
        compare(input.text, "Typed elsewhere")
    }

    function test_typingIsReported() {
        makeComposer({})
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        compare(edits.count, 2)
        compare(edits.signalArguments[1][0], "ab")
        compare(submits.count, 0)
    }
}
