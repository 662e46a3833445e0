import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Account
import Quillet.Overlay
import Quillet.Settings
import Quillet.Knowledge

// The knowledge library's page: the answer switches, imports (files, the interview pack, a web address)
// with their progress, the documents, the custom answers and the status line. Every rule is in
// KnowledgeLibraryState; the cloud section comes from CloudLibrarySection.qml.
Flickable {
    id: page

    readonly property KnowledgeLibraryState library: libraryState
    readonly property KnowledgeStore store: KnowledgeStore

    objectName: "knowledgeLibrary"
    contentHeight: column.implicitHeight + 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    // Scrolls just far enough for `item` to be in view.
    function reveal(item) {
        const bottom = item.mapToItem(contentItem, 0, item.height).y + 8
        if (bottom > contentY + height) contentY = bottom - height
    }

    KnowledgeLibraryState {
        id: libraryState
        store: KnowledgeStore
        settings: SettingsStore
        auth: AuthService
        packImporter: InterviewPackImporter
    }

    component Caption: Text {
        Layout.fillWidth: true
        width: parent ? parent.width : implicitWidth
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: OverlayTheme.textSecondary
        font.pixelSize: 11
    }
    component Section: ColumnLayout {
        property string title
        default property alias rows: body.data
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.fillWidth: true
            visible: parent.title.length > 0
            text: parent.title
            textFormat: Text.PlainText
            color: OverlayTheme.textSecondary
            font.pixelSize: 13
            Accessible.role: Accessible.Heading
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: body.implicitHeight + 24
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.045)
            Column {
                id: body
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 10
            }
        }
    }

    ColumnLayout {
        id: column
        y: 8
        width: page.width
        spacing: 16

        Caption {
            text: "Quillet checks your documents before answering."
        }

        Section {
            title: "Your documents"

            // A library that could not be opened says so here, where its documents would be.
            Row {
                objectName: "libraryLoadErrorRow"
                visible: page.store.loadError.length > 0
                width: parent.width
                spacing: 6
                OverlaySymbol {
                    symbol: "exclamationmark.triangle.fill"
                    size: 12
                    color: "#FF9F0A"
                }
                Text {
                    objectName: "libraryLoadError"
                    width: parent.width - 18
                    text: page.store.loadError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#FF9F0A"
                    font.pixelSize: 12
                }
            }
            // What this start tidied away after an import or upload that was cut short.
            Text {
                objectName: "libraryCleanupNote"
                visible: page.store.cleanupNote.length > 0
                width: parent.width
                text: page.store.cleanupNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }
            OverlaySwitch {
                width: parent.width
                objectName: "useKnowledgeBaseSwitch"
                text: "Use my documents first"
                checked: SettingsStore.useKnowledgeBase
                onToggled: SettingsStore.useKnowledgeBase = checked
            }
            OverlaySwitch {
                width: parent.width
                objectName: "prioritizeResumeSwitch"
                text: "Prioritize resume for personal questions"
                checked: SettingsStore.prioritizeResumeInAnswers
                onToggled: SettingsStore.prioritizeResumeInAnswers = checked
            }
            Row {
                spacing: 8
                QuilletButton {
                    objectName: "addDocumentsButton"
                    text: "Add documents…"
                    onClicked: libraryState.addDocuments()
                }
                QuilletButton {
                    objectName: "repairIndexButton"
                    visible: libraryState.showsRepair
                    enabled: libraryState.canRepair
                    text: "Repair document index"
                    onClicked: libraryState.repair()
                }
            }
            Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Import as"
                    color: OverlayTheme.textPrimary
                    font.pixelSize: 13
                }
                OverlayComboBox {
                    objectName: "importCategoryPicker"
                    width: 180
                    model: libraryState.categoryLabels
                    currentIndex: libraryState.importCategoryIndex
                    onActivated: (index) => libraryState.importCategoryIndex = index
                }
            }
            Column {
                width: parent.width
                topPadding: 4
                bottomPadding: 4
                spacing: 8
                QuilletButton {
                    objectName: "importInterviewPackButton"
                    text: "Import interview pack"
                    enabled: libraryState.canImportPack
                    onClicked: libraryState.importInterviewPack()
                }
                Text {
                    objectName: "packDetailsDisclosure"
                    text: (libraryState.showPackDetails ? "▾ " : "▸ ") + "What's included?"
                    textFormat: Text.PlainText
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 11
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: libraryState.showPackDetails = !libraryState.showPackDetails
                    }
                }
                Column {
                    visible: libraryState.showPackDetails
                    width: parent.width
                    spacing: 2
                    Text {
                        text: "Full-stack frontend interview pack"
                        textFormat: Text.PlainText
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                    Caption {
                        text: "JS, React, CSS, DSA, system design, and more from bundled sources."
                        font.pixelSize: 10
                    }
                }
            }
            KnowledgeTextField {
                objectName: "importURLField"
                placeholderText: "Import from URL"
                text: libraryState.importURLString
                onTextChanged: libraryState.importURLString = text
            }
            QuilletButton {
                objectName: "downloadImportButton"
                text: "Download & import"
                enabled: libraryState.canDownload
                onClicked: libraryState.download()
            }
            Row {
                visible: page.store.isIndexing || page.store.importing
                spacing: 8
                ActivitySpinner {
                    width: 18
                    height: 18
                }
                Caption {
                    objectName: "importProgressLine"
                    width: implicitWidth
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.store.importing ? page.store.importProgressText : "Indexing…"
                }
                QuilletButton {
                    objectName: "cancelImportButton"
                    visible: page.store.importing || page.store.lastImportMessage === "Downloading…"
                    controlSize: QuilletDesign.Small
                    text: "Cancel"
                    onClicked: libraryState.cancelImport()
                }
            }
            OverlayProgressBar {
                id: importProgressBar
                objectName: "importProgressBar"
                visible: page.store.importing
                width: parent.width
                value: page.store.importProgress
                // An import started from the button above shows its progress: once the bar has its place, the
                // page scrolls down to it when it would be below the visible part (once per import, so a user
                // who scrolls away stays there).
                property bool placing: false
                onVisibleChanged: placing = visible
                Connections {
                    target: importProgressBar.parent
                    function onPositioningComplete() {
                        if (!importProgressBar.placing) return
                        importProgressBar.placing = false
                        page.reveal(importProgressBar)
                    }
                }
            }
            Caption {
                objectName: "knowledgeCountLine"
                text: libraryState.countLine
            }
            Column {
                width: parent.width
                spacing: 6
                Repeater {
                    model: libraryState.documentRows
                    delegate: Item {
                        required property var modelData
                        width: parent.width
                        height: Math.max(names.implicitHeight, trash.implicitHeight)
                        Column {
                            id: names
                            anchors.left: parent.left
                            anchors.right: trash.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                width: parent.width
                                text: modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: OverlayTheme.textPrimary
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                            Caption {
                                text: modelData.label
                            }
                        }
                        QuilletButton {
                            id: trash
                            objectName: "removeDocument_" + modelData.name
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            controlSize: QuilletDesign.Small
                            destructive: true
                            text: "Delete"
                            Accessible.name: "Delete " + modelData.name
                            onClicked: libraryState.removeDocument(modelData.id)
                        }
                    }
                }
            }
        }

        Loader {
            // The cloud library's own section; shown while signed in.
            objectName: "cloudLibrarySection"
            Layout.fillWidth: true
            active: libraryState.showsCloudSection
            visible: active
            source: "CloudLibrarySection.qml"
        }

        Section {
            visible: libraryState.showsSearchSettingsSection

            Text {
                objectName: "searchSettingsDisclosure"
                text: (libraryState.showSearchSettings ? "▾ " : "▸ ") + "Search settings"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 13
                MouseArea {
                    anchors.fill: parent
                    onClicked: libraryState.showSearchSettings = !libraryState.showSearchSettings
                }
            }
            OverlaySwitch {
                width: parent.width
                visible: libraryState.showSearchSettings
                text: "Smarter document search"
                checked: SettingsStore.semanticSearchEnabled
                onToggled: SettingsStore.semanticSearchEnabled = checked
            }
            KnowledgeTextField {
                visible: libraryState.showSearchSettings
                placeholderText: "Answer style & rules"
                minimumLines: 3
                maximumLines: 6
                text: SettingsStore.answerPreferences
                onTextChanged: SettingsStore.answerPreferences = text
            }
        }

        Section {
            title: "Custom answers"

            Caption {
                text: "Saved answers take priority when a similar question is asked."
            }
            KnowledgeTextField {
                objectName: "overrideQuestionField"
                placeholderText: "When they ask…"
                minimumLines: 2
                maximumLines: 4
                text: libraryState.overrideQuestion
                onTextChanged: libraryState.overrideQuestion = text
            }
            KnowledgeTextField {
                objectName: "overrideAnswerField"
                placeholderText: "I want to say…"
                minimumLines: 3
                maximumLines: 6
                text: libraryState.overrideAnswer
                onTextChanged: libraryState.overrideAnswer = text
            }
            QuilletButton {
                objectName: "saveOverrideButton"
                kind: QuilletDesign.Primary
                text: "Save custom answer"
                enabled: libraryState.canSaveOverride
                onClicked: libraryState.saveOverride()
            }
            Column {
                width: parent.width
                spacing: 10
                Repeater {
                    model: libraryState.overrideRows
                    delegate: Column {
                        required property var modelData
                        width: parent.width
                        spacing: 4
                        Text {
                            width: parent.width
                            text: modelData.question
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: OverlayTheme.textPrimary
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                        Caption {
                            text: modelData.answer
                            maximumLineCount: 3
                            elide: Text.ElideRight
                        }
                        QuilletButton {
                            controlSize: QuilletDesign.Small
                            destructive: true
                            text: "Remove"
                            onClicked: libraryState.removeOverride(modelData.id)
                        }
                    }
                }
            }
            QuilletButton {
                objectName: "clearLibraryButton"
                destructive: true
                text: "Clear all library"
                enabled: libraryState.canClear
                onClicked: libraryState.clearAll()
            }
            Text {
                id: statusLine
                objectName: "knowledgeStatusLine"
                visible: page.store.lastImportMessage.length > 0
                width: parent.width
                text: page.store.lastImportMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: page.store.lastImportFailed ? "#FF9F0A" : "#30D158"
                font.pixelSize: 11
                // The end of an import started higher up (a refusal included) is read here, not missed below.
                Connections {
                    target: libraryState
                    function onResultArrived() {
                        statusLine.parent.forceLayout()
                        page.reveal(statusLine)
                    }
                }
            }
        }
    }
}
