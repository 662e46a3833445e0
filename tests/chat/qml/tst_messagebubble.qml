import QtQuick
import QtTest
import Quillet.Rendering
import Quillet.Chat
import "TestItems.js" as TestItems

TestCase {
    id: testCase

    name: "MessageBubble"
    when: windowShown
    visible: true // a TestCase is hidden by default: the component must be on screen to be clicked
    width: 420
    height: 320

    Component {
        id: bubbleComponent

        MessageBubble {
            width: 400
            index: 0
            messageId: "A1"
            latestAnswerId: "A1"
            isUser: false
            responseSource: MessageTextSource {}
            contextNote: ""
            hasCodingPayload: false
            codingPayload: null
            repairAvailable: false
            repairDismissed: false
            incomplete: false
            failedRevision: ""
        }
    }

    SignalSpy {
        id: revisions
        signalName: "reviseRequested"
    }

    // `responseText` in `properties` is the text of the bubble's response source.
    function makeBubble(properties) {
        const props = Object.assign({}, properties)
        delete props.responseText
        const bubble = createTemporaryObject(bubbleComponent, testCase, props)
        verify(bubble, "the bubble is created")
        bubble.responseSource.text = properties.responseText || ""
        revisions.target = bubble
        revisions.clear()
        return bubble
    }

    function test_questionIsPlainText() {
        const markup = "<b>Why</b> is <a href=\"https://example.com\">this</a> & that?"
        const bubble = makeBubble({ isUser: true, responseText: markup })
        const question = TestItems.named(bubble, "questionText")
        verify(question.visible)
        compare(question.textFormat, TextEdit.PlainText)
        compare(question.text, markup)
        verify(!TestItems.named(bubble, "recoveryRow").visible)
        verify(!TestItems.named(bubble, "copyAnswerButton").visible)
    }

    // The question's text item holds a question only: a hidden copy of a streaming answer there would be
    // laid out whole again on every delta.
    function test_answerStaysOutOfTheQuestionText() {
        const bubble = makeBubble({ responseText: "A streamed answer", streamingAssistantID: "A1" })
        const question = TestItems.named(bubble, "questionText")
        verify(!question.visible)
        compare(question.text, "")
        bubble.responseSource.text = "A streamed answer that grew"
        compare(question.text, "")
    }

    function allNamed(item, name, found) {
        if (item.objectName === name)
            found.push(item)
        const children = item.children || []
        for (let i = 0; i < children.length; ++i)
            allNamed(children[i], name, found)
        return found
    }

    // The streaming answer shows what its source holds and follows it as it grows: a code block's rows
    // come as its lines do, and finishing the answer highlights them.
    function test_answerFollowsItsSource() {
        const bubble = makeBubble({ responseText: "Here:\n```python\nx = 1\n", streamingAssistantID: "A1",
                                    isLoading: true })
        tryCompare(bubble.facts, "content", MessageBubbleModel.StreamingText)
        tryVerify(() => allNamed(bubble, "codeLine", []).length === 1)
        bubble.responseSource.text = "Here:\n```python\nx = 1\ny = 2\nz = x + y\n"
        tryVerify(() => allNamed(bubble, "codeLine", []).length === 3)
        const lines = allNamed(bubble, "codeLine", [])
        compare(lines[2].text, "z = x + y")
        compare(lines[2].textFormat, TextEdit.PlainText)
        bubble.streamingAssistantID = ""
        bubble.isLoading = false
        tryVerify(() => allNamed(bubble, "codeLine", []).every(line => line.textFormat === TextEdit.RichText))
        compare(allNamed(bubble, "codeLine", []).length, 3)
    }

    function test_contextNoteIsPlainText() {
        const bubble = makeBubble({ responseText: "An answer.", contextNote: "<i>from the screen</i>" })
        const note = TestItems.named(bubble, "contextNote")
        verify(note.visible)
        compare(note.textFormat, TextEdit.PlainText)
        compare(note.text, "Context note: <i>from the screen</i>")
    }

    function test_recoveryChips_data() {
        return [
            { tag: "finished", props: {}, retry: false, fixCode: false },
            { tag: "cut off", props: { incomplete: true }, retry: true, fixCode: false, cutOff: true },
            { tag: "revision failed", props: { failedRevision: "shorter" }, retry: true, fixCode: false },
            { tag: "repairable", props: { repairAvailable: true, supportsRevision: true }, retry: false, fixCode: true },
            { tag: "repair dismissed", props: { repairAvailable: true, repairDismissed: true, supportsRevision: true },
              retry: false, fixCode: false },
            { tag: "no revisions", props: { repairAvailable: true, supportsRevision: false }, retry: false,
              fixCode: false },
            { tag: "still streaming", props: { incomplete: true, repairAvailable: true, supportsRevision: true,
                                               isLoading: true, streamingAssistantID: "A1" },
              retry: false, fixCode: false },
            { tag: "an older answer", props: { latestAnswerId: "A2", incomplete: true, repairAvailable: true,
                                               supportsRevision: true },
              retry: true, fixCode: true, cutOff: true },
            { tag: "question", props: { isUser: true, incomplete: true, repairAvailable: true, supportsRevision: true },
              retry: false, fixCode: false }
        ]
    }

    function test_recoveryChips(data) {
        const props = Object.assign({ responseText: "Partial answer" }, data.props)
        const bubble = makeBubble(props)
        compare(TestItems.named(bubble, "retryCutOffButton").visible, data.retry)
        compare(TestItems.named(bubble, "cutOffNote").visible, data.cutOff === true)
        compare(TestItems.named(bubble, "fixCodeButton").visible, data.fixCode)
        compare(TestItems.named(bubble, "dismissRepairButton").visible, data.fixCode)
        compare(TestItems.named(bubble, "recoveryRow").visible, data.retry || data.fixCode)
    }

    function test_chipsAskForTheRevision() {
        const bubble = makeBubble({ responseText: "Partial", incomplete: true, repairAvailable: true,
                                    supportsRevision: true })
        const retry = TestItems.named(bubble, "retryCutOffButton")
        const fix = TestItems.named(bubble, "fixCodeButton")
        tryVerify(() => retry.width > 0 && fix.width > 0)
        mouseClick(retry)
        mouseClick(fix)
        compare(revisions.count, 2)
        compare([revisions.signalArguments[0][0], revisions.signalArguments[0][1]], ["A1", "regenerate"])
        compare([revisions.signalArguments[1][0], revisions.signalArguments[1][1]], ["A1", "fix_code"])

        // A revision that failed is asked again as it was.
        bubble.failedRevision = "shorter"
        mouseClick(retry)
        compare(revisions.count, 3)
        compare([revisions.signalArguments[2][0], revisions.signalArguments[2][1]], ["A1", "shorter"])
    }

    function test_chipsWaitWhileAnswering() {
        const bubble = makeBubble({ responseText: "Partial", incomplete: true, isLoading: true })
        const retry = TestItems.named(bubble, "retryCutOffButton")
        verify(retry.visible)
        verify(!retry.enabled)
        mouseClick(retry)
        compare(revisions.count, 0)
    }

    // The menu is made on the first right-click only, and then asks for the revision chosen.
    function test_rightClickMakesTheMenu() {
        const bubble = makeBubble({ responseText: "An answer" })
        compare(bubble.contextMenu, null)
        mouseClick(bubble, bubble.width / 2, 10, Qt.RightButton)
        verify(bubble.contextMenu)
        tryVerify(() => bubble.contextMenu.opened)
        const shorter = bubble.contextMenu.itemAt(2)
        compare(shorter.objectName, "menuShorter")
        shorter.triggered()
        compare(revisions.count, 1)
        compare([revisions.signalArguments[0][0], revisions.signalArguments[0][1]], ["A1", "shorter"])
        bubble.contextMenu.close()
        tryVerify(() => !bubble.contextMenu.visible)
        const made = bubble.contextMenu
        mouseClick(bubble, bubble.width / 2, 10, Qt.RightButton)
        compare(bubble.contextMenu, made) // made once, opened again
        tryVerify(() => made.opened)
    }

    TextMetrics {
        id: metrics
    }

    // The "&" of the menu text is drawn, not taken for a mnemonic and dropped.
    function test_saveAnswerTextAsWritten() {
        const bubble = makeBubble({ responseText: "An answer" })
        mouseClick(bubble, bubble.width / 2, 10, Qt.RightButton)
        tryVerify(() => bubble.contextMenu && bubble.contextMenu.opened)
        const save = bubble.contextMenu.itemAt(4)
        compare(save.objectName, "menuSaveAnswer")
        metrics.font = save.contentItem.font
        metrics.text = "Save this Q&A as my answer"
        fuzzyCompare(save.contentItem.implicitWidth, metrics.advanceWidth, 1)
        bubble.contextMenu.close()
    }

    // Every answer's menu offers the revisions, the newest or an older one; a question's only copies.
    function test_menuItemsFollowTheRole_data() {
        return [
            { tag: "older answer", props: { responseText: "An older answer", latestAnswerId: "A2" },
              shown: ["menuCopy", "menuRegenerate", "menuShorter", "menuLonger", "menuSaveAnswer"] },
            { tag: "question", props: { isUser: true, responseText: "Why?" }, shown: ["menuCopy"] }
        ]
    }

    function test_menuItemsFollowTheRole(data) {
        const bubble = makeBubble(data.props)
        mouseClick(bubble, bubble.width - 10, 10, Qt.RightButton)
        tryVerify(() => bubble.contextMenu && bubble.contextMenu.opened)
        const shown = []
        for (let i = 0; i < bubble.contextMenu.count; ++i) {
            const item = bubble.contextMenu.itemAt(i)
            if (item.visible)
                shown.push(item.objectName)
        }
        compare(shown, data.shown)
        bubble.contextMenu.close()
        tryVerify(() => !bubble.contextMenu.visible)
    }
}
