import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Account
import Quillet.Overlay
import Quillet.Chat

// The bordered panel with the assistant's column: window controls, composer, interview notices, the
// chat panel, quick actions and the toolbar. The chrome rows report their heights by name so the
// collapsed panel is exactly their sum.
Rectangle {
    id: panel

    required property var root
    readonly property OverlayLayoutModel rows: root.layout

    function focusComposer() {
        // The field takes the focus when asked anew, once the window is active.
        root.inputFocused = false
        root.inputFocused = true
    }

    objectName: "assistantPanel"

    // The chrome rows, measured for the collapsed panel's height.
    Item {
        visible: false
        OverlayChromeProbe { collector: panel.root.chromeHeights; name: "windowControls"; target: windowControls }
        OverlayChromeProbe { collector: panel.root.chromeHeights; name: "composer"; target: composer }
        OverlayChromeProbe { collector: panel.root.chromeHeights; name: "notice"; target: notices }
        OverlayChromeProbe { collector: panel.root.chromeHeights; name: "actions"; target: quickActions }
        OverlayChromeProbe { collector: panel.root.chromeHeights; name: "toolbar"; target: toolbar }
    }
    color: root.panelFill
    radius: OverlayTheme.panelRadius
    border.color: SettingsStore.stealthFromScreenShare ? OverlayTheme.brandMist : Qt.rgba(1, 1, 1, 0.12)
    border.width: SettingsStore.stealthFromScreenShare ? 2 : 1
    Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: panel.border.width
        spacing: 0

        // The chrome rows keep their own heights (the dock is measured from them); only the chat panel
        // gives way when the window is short.
        WindowControls {
            id: windowControls
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            layout: panel.root.layout
            navigation: panel.root.navigation
            controller: panel.root.controller
            windowController: panel.root.windowController
        }

        ComposerRow {
            id: composer
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            visible: panel.rows.composerRow
            model: panel.root.composer
            wantsFocus: panel.root.inputFocused
            onEdited: text => panel.root.appState.chat.input = text
            onSubmitRequested: {
                panel.root.setOverlayCollapsed(false)
                panel.root.appState.chat.submitTypedQuestion()
            }
            onEditingChanged: panel.root.inputFocused = editing
        }

        InterviewNotices {
            id: notices
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            visible: notice.shown
            notice: panel.root.interviewNotice
            interview: panel.root.interview
        }

        ColumnLayout {
            objectName: "chatPanel"
            visible: panel.rows.chatPanelRow
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            spacing: 0

            StatusBannerView {
                visible: panel.rows.bannerRow
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
                banner: panel.root.statusBanner
                onPrimaryClicked: kind => panel.root.bannerPrimary(kind)
                onSecondaryClicked: kind => panel.root.bannerSecondary(kind)
            }

            // The meeting home takes this place when it exists and no meeting is presented.
            Item {
                visible: panel.rows.meetingHomeRow
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            ColumnLayout {
                objectName: "mainBody"
                visible: !panel.rows.meetingHomeRow
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 0
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 8

                // Where room is short the transcript gives way (clipped to a line or two) before the chat,
                // which keeps a readable height for the answer being streamed.
                MiniTranscript {
                    visible: panel.root.meetingMode && !panel.root.showNotesPanel
                    clip: true
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredHeight: implicitHeight
                    Layout.maximumHeight: implicitHeight
                    Layout.minimumHeight: Math.min(implicitHeight, 34)
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    transcript: panel.root.miniTranscript
                    onOpenRequested: panel.root.openTranscript()
                }

                ChatColumn {
                    objectName: "chatColumn"
                    visible: !panel.root.showNotesPanel && (panel.root.hasMessages
                                                            || panel.root.showsStandaloneLoadingRow)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 120
                    root: panel.root
                }

                // The empty state draws nothing.
                Item {
                    visible: !panel.root.showNotesPanel && !(panel.root.hasMessages
                                                             || panel.root.showsStandaloneLoadingRow)
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }

                Loader {
                    objectName: "notesPane"
                    active: panel.root.showNotesPanel
                    visible: active
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    sourceComponent: LiveNotesPanel {
                        notes: panel.root.appState.liveNotes
                        settings: SettingsStore
                        auth: AuthService
                        onCloseRequested: panel.root.showNotesPanel = false
                        onExportRequested: format => panel.root.appState.exportMeetingNotes(format)
                    }
                }

                DynamicActionsRow {
                    visible: panel.root.meetingFocusMode && !panel.root.showNotesPanel && actions.length > 0
                    Layout.fillWidth: true
                    appState: panel.root.appState
                }

                QuilletButton {
                    objectName: "retryAnswerButton"
                    visible: panel.root.interruptedQuestion.length > 0
                    text: "Retry answer"
                    enabled: !panel.root.isLoading
                    onClicked: {
                        panel.root.appState.chat.input = panel.root.interruptedQuestion
                        panel.root.appState.chat.submitTypedQuestion()
                    }
                }

                Text {
                    objectName: "accountError"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: AuthService.lastError
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: OverlayTheme.brandCoral
                    font.pixelSize: 12
                }

                Text {
                    objectName: "statusLine"
                    Layout.fillWidth: true
                    visible: ChatRules.showsStatusFooter(panel.root.appState.status, panel.root.isLoading,
                                                         panel.root.showsStandaloneLoadingRow,
                                                         panel.root.interruptedQuestion.length > 0,
                                                         panel.root.hasMessages ? panel.root.messagesSummary.lastText
                                                                                : undefined)
                    text: panel.root.appState.status
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 11
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: OverlayTheme.border
            }
        }

        QuickActionsRow {
            id: quickActions
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            visible: panel.rows.quickActionsRow && ChatRules.showsQuickActions(
                         panel.root.appState.questions.showQuestionDetected, panel.root.appState.questions.detectedQuestionLine)
            appState: panel.root.appState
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
            root: panel.root
        }
    }

}
