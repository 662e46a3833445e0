import QtQuick
import QtQuick.Layouts
import QtTest
import Quillet.Chat
import "TestItems.js" as TestItems

TestCase {
    id: testCase

    name: "MiniTranscript"
    when: windowShown
    visible: true
    width: 420
    height: 480

    readonly property string newest: "What is a closure, and how would you explain one to someone who has never written any code?"

    MiniTranscriptModel {
        id: meetingOnly
        focusMode: true
        liveTranscript: "Remote: tell me about yourself\nRemote: why this company\nRemote: " + testCase.newest
    }

    MiniTranscriptModel {
        id: bothSides
        focusMode: true
        liveTranscript: "You: I worked on payments\nYou: mostly the backend\nRemote: why this company\nRemote: "
                        + testCase.newest
    }

    // The block as the assistant column holds it: above the chat, which keeps its own minimum height.
    Component {
        id: columnComponent
        ColumnLayout {
            id: host
            required property MiniTranscriptModel model
            property alias block: block
            width: 400
            spacing: 8
            MiniTranscript {
                id: block
                Layout.fillWidth: true
                clip: true
                transcript: host.model
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 120
            }
        }
    }

    function drawn(item, root) {
        for (let level = item; level && level !== root.parent; level = level.parent)
            if (!level.visible || level.opacity <= 0)
                return false
        return true
    }

    // The part of `root` that `item` can be seen in: `root` cut by every clipping item between them.
    function seenArea(item, root) {
        let area = Qt.rect(0, 0, root.width, root.height)
        for (let level = item.parent; level && level !== root; level = level.parent) {
            if (!level.clip)
                continue
            const r = level.mapToItem(root, 0, 0, level.width, level.height)
            const left = Math.max(area.x, r.x), top = Math.max(area.y, r.y)
            const right = Math.min(area.x + area.width, r.x + r.width)
            const bottom = Math.min(area.y + area.height, r.y + r.height)
            area = Qt.rect(left, top, Math.max(0, right - left), Math.max(0, bottom - top))
        }
        return area
    }

    function texts(item, found) {
        if (item.text !== undefined && item.lineCount !== undefined && item.text.length > 0)
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            texts(item.children[i], found)
        return found
    }

    function test_linesAreClippedWhole_data() {
        return [
            { tag: "a little short", model: meetingOnly, shortBy: 12 },
            { tag: "as short as it goes", model: meetingOnly, shortBy: 400 },
            { tag: "both sides, as short as it goes", model: bothSides, shortBy: 400 }
        ]
    }

    // However little room the block is given, every line on screen is drawn whole (no slice of a line
    // above or below), and the newest line of the meeting is among them.
    function test_linesAreClippedWhole(data) {
        const host = createTemporaryObject(columnComponent, testCase, { model: data.model })
        const block = host.block
        host.height = 600
        tryVerify(() => block.implicitHeight > 60 && block.height === block.implicitHeight)
        waitForRendering(host)
        const natural = block.implicitHeight
        host.height = Math.max(natural + 8 + 120 - data.shortBy, 1)
        tryVerify(() => block.height < natural, 5000, "natural " + natural + ", now " + block.height)
        wait(0)
        let newestShown = false
        for (const text of texts(block, [])) {
            if (!drawn(text, block))
                continue
            const rect = text.mapToItem(block, 0, 0, text.width, text.height)
            const area = seenArea(text, block)
            const overlaps = rect.y < area.y + area.height && rect.y + rect.height > area.y
            if (!overlaps)
                continue
            verify(rect.y >= area.y - 0.5 && rect.y + rect.height <= area.y + area.height + 0.5,
                   "\"" + text.text + "\" is cut at " + JSON.stringify(area) + ": " + JSON.stringify(rect))
            if (text.text === testCase.newest)
                newestShown = true
        }
        verify(newestShown, "the newest meeting line is on screen")
    }
}
