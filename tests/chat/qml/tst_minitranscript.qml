import QtQuick
import QtTest
import Quillet.Chat
import "TestItems.js" as TestItems

TestCase {
    id: testCase

    name: "MiniTranscript"
    when: windowShown
    visible: true
    width: 420
    height: 320

    MiniTranscriptModel {
        id: transcriptModel
        focusMode: true
        liveTranscript: "Remote: tell me about yourself\nRemote: why this company\nRemote: what is a closure?"
    }

    Component {
        id: blockComponent
        Item {
            property alias block: block
            width: 400
            height: 300
            MiniTranscript {
                id: block
                width: 400
                clip: true
                transcript: transcriptModel
            }
        }
    }

    // With room for only part of the MEETING section, the newest line is the one on screen.
    function test_newestMeetingLineKeepsTheRoom() {
        const host = createTemporaryObject(blockComponent, testCase)
        const block = host.block
        const room = TestItems.named(block, "meetingLinesRoom")
        tryVerify(() => room.children[0].height > 40) // the three lines laid out
        tryVerify(() => block.implicitHeight > room.children[0].height)
        const full = block.implicitHeight
        block.height = full - 30 // about one line and a half short
        tryVerify(() => room.height < room.children[0].height - 20)
        const lines = []
        for (let i = 0; i < room.children[0].children.length; ++i) {
            const line = room.children[0].children[i]
            if (line.objectName === "meetingLine")
                lines.push(line)
        }
        compare(lines.length, 3)
        const newest = lines[2]
        const top = newest.mapToItem(room, 0, 0).y
        verify(top >= 0 && top + newest.height <= room.height + 0.5, "the newest line is inside its room")
        const oldest = lines[0]
        verify(oldest.mapToItem(room, 0, 0).y < 0, "the oldest line gives way")
    }
}
