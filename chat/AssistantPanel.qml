import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Account
import Quillet.Overlay
import Quillet.Chat
import Quillet.App
import Quillet.Interview
import Quillet.Home
import Quillet.Meetingsetup

// The bordered panel with the assistant's column: window controls, composer, interview notices, the
// chat panel, quick actions and the toolbar. The chrome rows report their heights by name so the
// collapsed panel is exactly their sum; the chat panel reports the room its rows need around the chat's
// least frame, which the window gives it.
OverlayPanelViewport {
    id: panel

    required property OverlayViewState viewState
    required property AppState appState
    required property InterviewCoordinator interview
    required property OverlayNavigation navigation
    required property OverlayRootController controller
    required property MainWindowController windowController
    required property OverlayLayoutModel layout
    required property OverlayChromeHeights chromeHeights
    required property color panelFill
    required property ComposerModel composerModel
    required property InterviewNoticeModel interviewNotice
    required property StatusBannerModel statusBanner
    required property MiniTranscriptModel miniTranscript
    required property ChatMessagesSummary messagesSummary
    required property OverlayDropdownHost dropdownHost
    readonly property OverlayLayoutModel rows: layout
    readonly property bool hasMessages: messagesSummary.count > 0
    readonly property string interruptedQuestion: appState.chat.interruptedQuestion

    function focusComposer() {
        // The field takes the focus when asked anew, once the window is active.
        viewState.inputFocused = false
        viewState.inputFocused = true
    }

    objectName: "assistantPanel"

    // Down to the top row's lower edge, which the app's alerts leave in sight (the workspace's top row is as
    // high).
    readonly property real headerHeight: borderWidth + windowControls.height

    // The chat panel's least height (its rows whole and the chat at its least frame) and the panel's border,
    // which the chat part holds too. Told while the chat panel shows; hidden (collapsed, or the pill) it
    // keeps its last room.
    readonly property real chatRoom: chatPanel.Layout.minimumHeight + 2 * borderWidth
    function reportChatRoom() {
        if (chatPanel.visible)
            windowController.updateChatRoom(chatRoom)
    }
    onChatRoomChanged: reportChatRoom()
    Component.onCompleted: reportChatRoom()
    Connections {
        target: chatPanel
        function onVisibleChanged() { panel.reportChatRoom() }
    }

    // The chrome rows, measured for the collapsed panel's height.
    Item {
        visible: false
        OverlayChromeProbe { collector: panel.chromeHeights; name: "windowControls"; target: windowControls }
        OverlayChromeProbe { collector: panel.chromeHeights; name: "composer"; target: composer }
        OverlayChromeProbe { collector: panel.chromeHeights; name: "notice"; target: notices }
        OverlayChromeProbe { collector: panel.chromeHeights; name: "actions"; target: quickActions }
        OverlayChromeProbe { collector: panel.chromeHeights; name: "toolbar"; target: toolbar }
    }
    color: panelFill
    borderColor: SettingsStore.stealthFromScreenShare ? OverlayTheme.brandMist : Qt.rgba(1, 1, 1, 0.12)
    borderWidth: SettingsStore.stealthFromScreenShare ? 2 : 1
    dashedBorder: SettingsStore.stealthFromScreenShare
    Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: panel.borderWidth
        spacing: 0

        // The chrome rows keep their own heights (the dock is measured from them); only the chat panel
        // gives way when the window is short.
        WindowControls {
            id: windowControls
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            layout: panel.layout
            navigation: panel.navigation
            controller: panel.controller
            windowController: panel.windowController
            interview: panel.interview
            dropdownHost: panel.dropdownHost
        }

        ComposerRow {
            id: composer
            objectName: "composer"
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            visible: panel.rows.composerRow
            model: panel.composerModel
            wantsFocus: panel.viewState.inputFocused
            onEdited: text => panel.appState.chat.input = text
            onSubmitRequested: {
                panel.viewState.overlayCollapseRequested(false)
                panel.appState.chat.submitTypedQuestion()
            }
            onEditingChanged: panel.viewState.inputFocused = editing
        }

        InterviewNotices {
            id: notices
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            visible: notice.shown
            notice: panel.interviewNotice
            interview: panel.interview
        }

        // Its least height is that of its rows (the chat keeps its frame of 120 and the rows around it their
        // own heights): the window makes room for it, so nothing in it is drawn over another.
        ColumnLayout {
            id: chatPanel
            objectName: "chatPanel"
            visible: panel.rows.chatPanelRow
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            SettingsFileNoticeView {
                Layout.fillWidth: true
                Layout.minimumHeight: implicitHeight
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
            }

            StatusBannerView {
                visible: panel.rows.bannerRow
                Layout.fillWidth: true
                Layout.minimumHeight: implicitHeight
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
                banner: panel.statusBanner
                onPrimaryClicked: kind => panel.viewState.bannerPrimaryRequested(kind)
                onSecondaryClicked: kind => panel.viewState.bannerSecondaryRequested(kind)
            }

            // The meeting home takes this place while no meeting is presented.
            Loader {
                objectName: "meetingHomeSlot"
                active: panel.rows.meetingHomeRow
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                // What the page keeps in sight stays whole: the panel makes room for it as for the chat.
                Layout.minimumHeight: item ? item.leastHeight : 0
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 4
                // The status line under it keeps its own gap.
                Layout.bottomMargin: statusLine.visible ? 0 : 4
                sourceComponent: InterviewHomeView {
                    interview: panel.interview
                    navigation: panel.navigation
                    assistantSurface: true
                    readinessRows: Component {
                        ReadinessRows {
                            rows: MeetingSetupFormState.readinessRows
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "mainBody"
                visible: !panel.rows.meetingHomeRow
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 8

                // Opens the live notes as soon as the meeting has some; the pane's close button hides it again.
                QuilletButton {
                    objectName: "notesToggle"
                    visible: panel.appState.liveNotes.count > 0 && !panel.viewState.showNotesPanel
                    Layout.minimumHeight: implicitHeight
                    controlSize: QuilletDesign.Small
                    text: "Meeting notes"
                    onClicked: panel.viewState.showNotesPanel = true
                }

                // Where room is short the transcript gives way (down to each side's newest line) before
                // the chat, which keeps a readable height for the answer being streamed.
                MiniTranscript {
                    visible: panel.appState.listening.meetingMode && !panel.viewState.showNotesPanel
                    clip: true
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    transcript: panel.miniTranscript
                    onOpenRequested: panel.viewState.transcriptRequested()
                }

                ChatColumn {
                    objectName: "chatColumn"
                    visible: !panel.viewState.showNotesPanel && (panel.hasMessages
                                                            || panel.layout.showsStandaloneLoadingRow)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 120
                    viewState: panel.viewState
                    appState: panel.appState
                    layout: panel.layout
                }

                // The empty state draws nothing.
                Item {
                    visible: !panel.viewState.showNotesPanel && !(panel.hasMessages
                                                             || panel.layout.showsStandaloneLoadingRow)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }

                // Read from its file when first opened: a launch loads none of it.
                Loader {
                    id: notesPane
                    objectName: "notesPane"
                    active: panel.viewState.showNotesPanel
                    visible: active
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Component.onCompleted: setSource("LiveNotesPanel.qml", {
                        notes: Qt.binding(() => panel.appState.liveNotes),
                        settings: SettingsStore,
                        auth: AuthService
                    })
                }
                Connections {
                    target: notesPane.item
                    function onCloseRequested() { panel.viewState.showNotesPanel = false }
                    function onExportRequested(format) { panel.appState.exportMeetingNotes(format) }
                }

                DynamicActionsRow {
                    visible: panel.layout.meetingFocusMode && !panel.viewState.showNotesPanel && actions.count > 0
                    Layout.fillWidth: true
                    Layout.minimumHeight: implicitHeight
                    appState: panel.appState
                }

                QuilletButton {
                    objectName: "retryAnswerButton"
                    visible: panel.interruptedQuestion.length > 0
                    Layout.minimumHeight: implicitHeight
                    text: "Retry answer"
                    enabled: !panel.appState.chat.isLoading
                    onClicked: {
                        panel.appState.chat.input = panel.interruptedQuestion
                        panel.appState.chat.submitTypedQuestion()
                    }
                }

                Text {
                    objectName: "accountError"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    Layout.minimumHeight: implicitHeight
                    text: AuthService.lastError
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: OverlayTheme.brandCoral
                    font.pixelSize: 12
                }
            }

            // Below the chat and the meeting home alike: what the app says at launch, or when the permission
            // setup closes, is read on whichever page the overlay shows.
            Text {
                id: statusLine
                objectName: "statusLine"
                Layout.fillWidth: true
                Layout.minimumHeight: implicitHeight
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.bottomMargin: panel.rows.meetingHomeRow ? 0 : 4
                visible: ChatRules.showsStatusFooter(panel.appState.status, panel.appState.chat.isLoading,
                                                     panel.layout.showsStandaloneLoadingRow,
                                                     panel.interruptedQuestion.length > 0,
                                                     panel.hasMessages ? panel.messagesSummary.lastErrorText
                                                                        : undefined,
                                                     panel.statusBanner.said, panel.interviewNotice.line)
                text: panel.appState.status
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                // One line over the meeting home, whose page keeps its own controls in sight on the smallest panel.
                maximumLineCount: panel.rows.meetingHomeRow ? 1 : 2
                elide: Text.ElideRight
                color: OverlayTheme.textSecondary
                font.pixelSize: 11
                OverlayTooltipArea {
                    anchors.fill: parent
                    text: parent.truncated ? parent.text : ""
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.minimumHeight: 1
                Layout.preferredHeight: 1
                color: OverlayTheme.border
            }
        }

        QuickActionsRow {
            id: quickActions
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            visible: panel.rows.quickActionsRow && ChatRules.showsQuickActions(
                         panel.appState.questions.showQuestionDetected, panel.appState.questions.detectedQuestionLine)
            appState: panel.appState
        }

        Item {
            visible: panel.rows.bottomSpacerRow
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        AssistantToolbar {
            id: toolbar
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            viewState: panel.viewState
            appState: panel.appState
            interview: panel.interview
            layout: panel.layout
            dropdownHost: panel.dropdownHost
        }
    }

}
