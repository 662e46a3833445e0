import QtQuick
import QtQuick.Controls
import Quillet.Settings
import Quillet.Overlay
import Quillet.Rendering
import Quillet.Chat
import Quillet.App

// The scrolling conversation. A new question is scrolled to the top and stays there while its answer
// streams below it: the spacer after the end keeps the content from the question down one view high.
// Only a message added or removed at the end scrolls by itself.
Item {
    id: column

    required property OverlayViewState viewState
    required property AppState appState
    required property OverlayLayoutModel layout
    readonly property QtObject messages: appState.chat.messageList
    readonly property alias summary: summary
    readonly property alias flickable: flick

    readonly property int firstVisible: ChatRules.firstVisibleIndex(summary.count, summary.latestQuestionRow,
                                                                    layout.meetingFocusMode,
                                                                    viewState.showFullChatInMeeting)
    readonly property Item latestQuestionItem: summary.latestQuestionRow >= 0 && rows.count > summary.latestQuestionRow
                                               ? rows.itemAt(summary.latestQuestionRow) : null
    // Positions in the visible area's coordinates (0 is its top edge).
    readonly property real endMarkerBottom: chatContent.y + tail.y + 1 - flick.contentY
    readonly property real questionTop: latestQuestionItem ? chatContent.y + latestQuestionItem.y - flick.contentY : 0

    // Rows of a long answer far from view have estimated heights until they are made: an animated scroll to the
    // bottom lands where the end was estimated, so it settles once more on the end measured there.
    property bool settlingAtBottom: false
    // Rows above a question scrolled to with an animation may be made on the way: it settles on that question.
    property int settlingRow: -1

    function scrollBottom(animated) {
        ++placementsDue
        Qt.callLater(() => {
            --placementsDue
            chatContent.forceLayout()
            settlingAtBottom = animated
            settlingRow = -1
            scrollTo(Math.max(0, chatContent.y + tail.y + 1 - flick.height), animated)
            viewState.showScrollToBottom = false
            updateMadeRows()
        })
    }

    function scrollToLatestQuestion(animated) {
        const row = summary.latestQuestionRow
        if (row < 0) {
            scrollBottom(animated)
            return
        }
        scrollRowToTop(row, animated)
    }

    function scrollRowToTop(row, animated) {
        ++placementsDue
        Qt.callLater(() => {
            --placementsDue
            chatContent.forceLayout()
            const item = rows.itemAt(row)
            if (item) {
                settlingAtBottom = false
                settlingRow = animated ? row : -1
                scrollTo(chatContent.y + item.y, animated)
            }
            updateMadeRows()
        })
    }

    // Only the messages in or near the view have bubbles; the others keep the place their bubbles took (or
    // an estimate of it), so showing more of the chat makes only what comes into sight. Decided after the
    // column has placed its rows, once for all the changes of a turn, and once the view has gone where it
    // is sent: a scroll waiting for its turn, or for meeting focus mode's change, would make what it leaves.
    // On an animated scroll's way the rows where it lands are made and none is given up.
    property int placementsDue: 0
    function updateMadeRows() {
        Qt.callLater(applyMadeRows)
    }
    function applyMadeRows() {
        if (placementsDue > 0 || refocus.running)
            return
        chatContent.forceLayout()
        const moving = scrollAnimation.running
        const viewTop = (moving ? scrollAnimation.to : flick.contentY) - chatContent.y
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (!row)
                continue
            const near = ChatRules.makesBubble(row.y, row.height, viewTop, flick.height)
            if (near || !moving)
                row.near = near
        }
    }

    // A message above the view whose bubble is made or given up, or whose text changes, changes height; it
    // would move what the user is reading: the view moves with it. A row that comes or goes (made anew, or
    // listed or hidden with meeting focus mode) is not placed yet, and the mode's change places the view.
    function rowResized(row, oldHeight) {
        if (scrollAnimation.running || oldHeight === 0 || row.height === 0 || oldHeight === row.height)
            return
        if (chatContent.y + row.y + oldHeight <= flick.contentY)
            flick.contentY += row.height - oldHeight
    }

    // "Show earlier messages" lists every earlier message above the first one listed: the view moves down
    // with them, so what the user was reading stays where it was on screen (unless the end of the chat, which
    // the button no longer takes room in, comes into sight). The rows just listed have no height before
    // (rowResized leaves them alone); they are placed in the next turn, and then the view.
    function showEarlierMessages() {
        const anchorRow = firstVisible
        const anchor = rows.itemAt(anchorRow)
        const offset = anchor ? chatContent.y + anchor.y - flick.contentY : 0
        ++placementsDue
        viewState.showFullChatInMeeting = true
        Qt.callLater(() => {
            --placementsDue
            chatContent.forceLayout()
            const item = rows.itemAt(anchorRow)
            if (item) {
                settlingAtBottom = false
                settlingRow = -1
                scrollTo(chatContent.y + item.y - offset, false)
                keepInBounds()
            }
            updateMadeRows()
        })
    }

    // A revision is asked like its question again: that question goes to the top, its new answer below it.
    function revise(row, messageId, revision) {
        appState.chat.reviseAnswer(messageId, revision)
        const question = rows.itemAt(row - 1)
        if (question && question.isUser)
            scrollRowToTop(row - 1, false)
    }

    // Content that shrinks under the view never leaves it past the end (see ChatRules.maxContentY).
    function keepInBounds() {
        const question = latestQuestionItem && latestQuestionItem.visible ? latestQuestionItem : null
        const limit = ChatRules.maxContentY(flick.contentHeight, flick.height, question !== null,
                                            question ? chatContent.y + question.y : 0)
        if (flick.contentY > limit && !scrollAnimation.running)
            flick.contentY = limit
    }

    function scrollTo(y, animated) {
        scrollAnimation.stop()
        if (animated) {
            scrollAnimation.to = y
            scrollAnimation.start()
        } else {
            flick.contentY = y
        }
    }

    objectName: "chatColumn"
    implicitHeight: 120

    ChatMessagesSummary {
        id: summary
        model: column.messages
        // A message added at the end (or the chat cleared or restored) brings the latest question to the
        // top; an entry added further up (the error of an older answer's revision) moves nothing.
        onLastMessageIdChanged: column.scrollToLatestQuestion(!column.appState.chat.isLoading)
    }

    // Meeting focus mode hides or shows the earlier messages, all above the last exchange. When the latest
    // question and what follows it fit the view, the question is pinned at the top as after it was asked;
    // otherwise the end stays where it was, so what the user was reading does not move. Decided once the
    // rows and the transcript block that come and go with the mode are laid out.
    readonly property bool focusMode: layout.meetingFocusMode
    property real refocusFromEnd: 0
    property bool refocusEndInSight: false
    onFocusModeChanged: {
        refocusFromEnd = flick.contentHeight - flick.contentY
        refocusEndInSight = endMarkerBottom <= flick.height + 1
        refocus.restart()
    }
    Timer {
        id: refocus
        interval: 0
        onTriggered: {
            chatContent.forceLayout()
            const question = column.latestQuestionItem
            if (question && tail.y + 1 - question.y <= flick.height)
                column.scrollTo(chatContent.y + question.y, false)
            else if (column.refocusEndInSight)
                column.scrollBottom(false)
            else
                column.scrollTo(Math.max(0, flick.contentHeight - column.refocusFromEnd), false)
            column.updateMadeRows()
        }
    }

    // Behind the meeting home the rows keep no bubbles, so the view's place is lost: when the chat comes
    // back (an ended meeting resumed) its latest question goes to the top, as after a restore.
    readonly property bool behindHome: layout.meetingHomeRow
    onBehindHomeChanged: if (!behindHome) scrollToLatestQuestion(!appState.chat.isLoading)

    onEndMarkerBottomChanged: {
        viewState.chatBottomOffset = endMarkerBottom
        viewState.showScrollToBottom = ChatRules.showsScrollToLatest(viewState.chatViewportHeight, endMarkerBottom,
                                                                viewState.showScrollToBottom)
    }
    onQuestionTopChanged: if (latestQuestionItem) viewState.latestQuestionTop = questionTop

    Flickable {
        id: flick

        objectName: "chatScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: chatContent.height + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: OverlayScrollBar {}

        // The height the view had, so that a view that gets shorter keeps the end in sight if it showed it.
        property real laidOutHeight: 0

        onContentHeightChanged: {
            column.keepInBounds()
            column.updateMadeRows()
        }
        onContentYChanged: column.updateMadeRows()
        onHeightChanged: {
            if (!scrollAnimation.running) {
                const question = column.latestQuestionItem && column.latestQuestionItem.visible
                contentY += ChatRules.scrollToKeepEndInSight(column.endMarkerBottom, laidOutHeight, height, question,
                                                             column.questionTop)
            }
            laidOutHeight = height
            column.keepInBounds()
            column.updateMadeRows()
            viewState.chatViewportHeight = height
            viewState.showScrollToBottom = ChatRules.showsScrollToLatest(height, viewState.chatBottomOffset,
                                                                    viewState.showScrollToBottom)
        }
        Component.onCompleted: viewState.chatViewportHeight = height

        NumberAnimation {
            id: scrollAnimation
            target: flick
            property: "contentY"
            duration: 200
            easing.type: Easing.OutQuad
            onRunningChanged: column.updateMadeRows()
            onFinished: {
                if (column.settlingAtBottom)
                    column.scrollBottom(false)
                else if (column.settlingRow >= 0)
                    column.scrollRowToTop(column.settlingRow, false)
            }
        }

        Column {
            id: chatContent

            objectName: "chatContent"
            y: 8
            // The messages keep clear of the gutter where "Scroll to latest" floats, so it never covers text.
            width: flick.width - scrollToLatest.width - scrollToLatest.anchors.rightMargin - 4
            spacing: 12

            Repeater {
                id: rows
                model: column.messages

                // A message above the meeting's visible part keeps no bubble: in a long meeting every earlier
                // question and answer would otherwise hold its whole view, hidden, until the meeting ends.
                // Nor does any while the meeting home stands in the chat's place: an ended meeting's chat,
                // kept for Resume, would otherwise hold a view of every answer it ever had. Of the messages
                // listed, those far from the view keep only their place.
                Loader {
                    id: row

                    required property int index
                    required property string messageId
                    required property bool isUser
                    required property MessageTextSource responseSource
                    required property string contextNote
                    required property bool hasCodingPayload
                    required property var codingPayload
                    required property bool repairAvailable
                    required property bool repairDismissed
                    required property bool incomplete
                    required property string failedRevision

                    objectName: "chatRow"
                    readonly property bool listed: index >= column.firstVisible && !column.behindHome
                    property bool near: false
                    // The height its bubble last had; until it is first made, a guess from its text.
                    property real keptHeight: ChatRules.estimatedBubbleHeight(isUser, responseSource.length,
                                                                              chatContent.width)
                    property real laidOutHeight: 0

                    width: chatContent.width
                    height: !listed ? 0 : item ? item.implicitHeight : keptHeight
                    active: listed && near
                    visible: listed
                    onHeightChanged: {
                        if (item)
                            keptHeight = height
                        const oldHeight = laidOutHeight
                        laidOutHeight = height
                        column.rowResized(row, oldHeight)
                    }
                    onListedChanged: column.updateMadeRows()
                    sourceComponent: MessageBubble {
                        index: row.index
                        messageId: row.messageId
                        isUser: row.isUser
                        responseSource: row.responseSource
                        contextNote: row.contextNote
                        hasCodingPayload: row.hasCodingPayload
                        codingPayload: row.codingPayload
                        repairAvailable: row.repairAvailable
                        repairDismissed: row.repairDismissed
                        incomplete: row.incomplete
                        failedRevision: row.failedRevision
                        viewport: flick
                        isLoading: column.appState.chat.isLoading
                        streamingAssistantID: column.appState.chat.streamingAssistantID
                        latestAnswerId: summary.latestAnswerId
                        usesScreen: SettingsStore.usesScreen
                        lastAssistViewedScreen: column.appState.captureSolve.lastAssistViewedScreen
                        supportsRevision: column.appState.chat.supportsRevision
                        onReviseRequested: (id, revision) => column.revise(row.index, id, revision)
                        onDismissRepairRequested: id => column.appState.chat.dismissRepair(id)
                        onSaveAsAnswerRequested: id => column.appState.saveLastExchangeAsOverride(id)
                    }
                }
            }

            Text {
                objectName: "assistIdleHint"
                visible: column.appState.questions.showAssistIdleHint && summary.count > 0
                width: chatContent.width
                topPadding: 6
                bottomPadding: 6
                text: column.appState.questions.assistIdleHintText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }

            // Under the last exchange and the hint, where the user is reading when the meeting hides the rest.
            AbstractButton {
                id: showEarlier
                objectName: "showEarlierButton"
                visible: column.firstVisible > 0
                hoverEnabled: true
                leftPadding: 6
                rightPadding: 6
                topPadding: 3
                bottomPadding: 3
                background: Rectangle {
                    radius: 6
                    color: Qt.rgba(1, 1, 1, showEarlier.hovered ? 0.08 : 0)
                }
                OverlayTooltipArea {
                    anchors.fill: parent
                    text: "Show earlier messages"
                }
                contentItem: Text {
                    text: ChatRules.showEarlierLabel(column.firstVisible)
                    textFormat: Text.PlainText
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 11
                }
                onClicked: column.showEarlierMessages()
            }

            LoadingRow {
                objectName: "standaloneLoadingRow"
                visible: column.layout.showsStandaloneLoadingRow
                leftPadding: 4
                rightPadding: 4
            }

            // The end marker (its first point) and the spacer that lets the latest question reach the top.
            Item {
                id: tail
                objectName: "chatBottom"
                width: chatContent.width
                height: 1 + ChatRules.bottomSpacerHeight(column.viewState.chatViewportHeight, column.viewState.chatBottomOffset,
                                                         column.viewState.latestQuestionTop,
                                                         summary.latestQuestionRow >= 0)
            }
        }
    }

    AbstractButton {
        id: scrollToLatest

        objectName: "scrollToLatestButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 4
        anchors.bottomMargin: 8
        width: 32
        height: 32
        hoverEnabled: true
        visible: opacity > 0
        opacity: column.viewState.showScrollToBottom && summary.count > 0 ? 1 : 0
        scale: opacity > 0.5 ? 1 : 0.9
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Behavior on scale { NumberAnimation { duration: 150 } }

        background: Rectangle {
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.55)
            border.color: OverlayTheme.border
            border.width: 1
        }
        contentItem: Item {
            OverlayTooltipArea {
                anchors.fill: parent
                text: "Scroll to latest"
            }
            OverlaySymbol {
                anchors.centerIn: parent
                symbol: "chevron.down"
                size: 12
            }
        }
        onClicked: column.scrollBottom(true)
    }
}
