import QtQuick
import QtQuick.Controls
import Quillet.Meetingsetup
import Quillet.Overlay

// The form in which a meeting is set up to start now, scheduled, or changed: name and mode, meeting audio,
// documents, and either the schedule or the readiness checklist with its footer. Every value and rule is the
// form state's; this file only lays them out.
Item {
    id: root

    required property MeetingSetupFormState form
    property bool showDocumentPrivacy: false

    // The controls' own colours, for the dark surface the form lies on.
    palette.window: OverlayTheme.brandOnyx
    palette.windowText: OverlayTheme.textPrimary
    palette.text: OverlayTheme.textPrimary
    palette.base: OverlayTheme.field
    palette.button: OverlayTheme.field
    palette.buttonText: OverlayTheme.textPrimary
    palette.light: OverlayTheme.brandChalk
    palette.midlight: OverlayTheme.brandOnyxLight
    palette.mid: OverlayTheme.brandBorder
    palette.dark: OverlayTheme.brandMist
    palette.highlight: OverlayTheme.brandMist
    palette.highlightedText: OverlayTheme.brandOnyxDark

    Flickable {
        id: scroller
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.visible ? footer.top : parent.bottom
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        ScrollBar.vertical: OverlayScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: content
            x: 16
            y: 16
            width: Math.min(scroller.width - 32, 640)
            spacing: 16

            // Header: the title, and the scheduling layout's buttons.
            Row {
                width: parent.width
                spacing: 8
                Text {
                    objectName: "setupTitle"
                    width: parent.width - (headerButtons.visible ? headerButtons.width + 8 : 0)
                    text: root.form.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: OverlayTheme.textPrimary
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                }
                Row {
                    id: headerButtons
                    visible: root.form.scheduling
                    spacing: 8
                    QuilletButton {
                        objectName: "headerCancel"
                        text: "Cancel"
                        enabled: root.form.cancelEnabled
                        onClicked: root.form.cancel()
                    }
                    QuilletButton {
                        objectName: "saveMeeting"
                        kind: QuilletDesign.Primary
                        text: root.form.saveLabel
                        enabled: root.form.saveEnabled
                        onClicked: root.form.save()
                    }
                }
            }

            // Name and mode.
            Row {
                width: parent.width
                spacing: 16
                Column {
                    visible: root.form.scheduling
                    width: parent.width - modeColumn.width - 16
                    spacing: 6
                    Text { text: "Meeting Name"; color: OverlayTheme.textSecondary; font.pixelSize: 11 }
                    OverlayTextField {
                        objectName: "meetingName"
                        width: parent.width
                        placeholderText: "Name your meeting"
                        text: root.form.meetingTitle
                        onTextEdited: root.form.meetingTitle = text
                    }
                }
                Column {
                    id: modeColumn
                    width: 200
                    spacing: 6
                    Text { text: "Mode"; color: OverlayTheme.textSecondary; font.pixelSize: 11 }
                    OverlayComboBox {
                        objectName: "modePicker"
                        width: parent.width
                        model: root.form.modes
                        textRole: "name"
                        valueRole: "id"
                        currentIndex: root.form.modeIndex
                        Accessible.name: "Mode"
                        onActivated: root.form.modeID = currentValue
                    }
                }
            }

            // Meeting audio.
            OverlaySwitch {
                objectName: "listenToAudio"
                text: "Listen to meeting audio"
                checked: root.form.listensToAudio
                onToggled: root.form.listensToAudio = checked
            }
            Text {
                width: parent.width
                text: root.form.audioCaption
                color: OverlayTheme.textSecondary
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }

            // Documents.
            Column {
                width: parent.width
                spacing: 12
                Column {
                    spacing: 2
                    Text { text: "Add documents"; color: OverlayTheme.textPrimary; font.pixelSize: 13; font.weight: Font.DemiBold }
                    Text {
                        text: "Attach documents (optional) \u2014 add context for more relevant answers."
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 11
                    }
                }
                QuilletButton {
                    objectName: "attachDocuments"
                    width: parent.width
                    leftPadding: 8
                    rightPadding: 8
                    leadingAligned: true
                    symbol: "doc.badge.plus"
                    text: root.form.attachLabel
                    enabled: root.form.canAttach
                    onClicked: root.form.chooseDocuments()
                }
                Repeater {
                    model: root.form.documents
                    delegate: Row {
                        required property var modelData
                        width: parent.width
                        spacing: 6
                        OverlaySymbol {
                            id: documentSymbol
                            symbol: "doc.text"
                            color: OverlayTheme.textSecondary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            width: parent.width - documentSymbol.width - remove.width - 12
                            text: modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            color: OverlayTheme.textPrimary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        OverlayToolbarButton {
                            id: remove
                            objectName: "removeDocument-" + modelData.name
                            title: "Remove document"
                            symbol: "xmark"
                            iconOnly: true
                            enabled: !root.form.importing
                            onClicked: root.form.removeDocument(modelData.id)
                        }
                    }
                }
                Text {
                    text: "PDF, DOCX, TXT, Markdown \u00B7 Up to 5 files \u00B7 10 MB each \u00B7 25 MB total"
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 11
                }
                Item {
                    objectName: "documentPrivacy"
                    width: parent.width
                    height: privacyLabel.implicitHeight + 4
                    Accessible.role: Accessible.Button
                    Accessible.name: "Document privacy"
                    Row {
                        id: privacyLabel
                        spacing: 6
                        Text { text: "Document privacy"; color: OverlayTheme.textPrimary; font.pixelSize: 11 }
                        OverlaySymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "chevron.right"
                            size: 9
                            rotation: root.showDocumentPrivacy ? 90 : 0
                            color: OverlayTheme.textSecondary
                            Behavior on rotation { NumberAnimation { duration: 120 } }
                        }
                    }
                    TapHandler { onTapped: root.showDocumentPrivacy = !root.showDocumentPrivacy }
                }
                Text {
                    visible: root.showDocumentPrivacy
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Your documents are used only for this meeting. Files are sent securely to extract their text and are not stored on Quillet\u2019s servers \u2014 only the extracted text is returned. That text is kept encrypted on your computer to give more relevant answers and improve transcription accuracy."
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 11
                }
                Text {
                    objectName: "documentError"
                    visible: root.form.documentError.length > 0
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: root.form.documentError
                    textFormat: Text.PlainText
                    color: "orange"
                }
            }

            // Schedule.
            OverlaySwitch {
                objectName: "setDateAndTime"
                visible: root.form.scheduling
                text: "Set date and time"
                checked: root.form.hasDate
                onToggled: root.form.hasDate = checked
            }
            Text {
                visible: root.form.scheduling && !root.form.hasDate
                text: "Not sure yet? Save without a date and start whenever you\u2019re ready."
                color: OverlayTheme.textSecondary
                font.pixelSize: 11
            }
            Column {
                visible: root.form.scheduling && root.form.hasDate
                width: parent.width
                spacing: 10
                // The date and time, and beside them the meeting's time zone.
                Row {
                    width: parent.width
                    spacing: 16
                    Column {
                        objectName: "dateColumn"
                        width: parent.width - zoneColumn.width - 16
                        spacing: 6
                        Text { text: "Date and time"; color: OverlayTheme.textSecondary; font.pixelSize: 11 }
                        MeetingDateTimePicker {
                            width: parent.width
                            form: root.form
                        }
                    }
                    Column {
                        id: zoneColumn
                        objectName: "timeZoneColumn"
                        width: 190
                        spacing: 6
                        Text { text: "Time zone"; color: OverlayTheme.textSecondary; font.pixelSize: 11 }
                        Button {
                            id: zoneButton
                            objectName: "timeZoneButton"
                            width: parent.width
                            Accessible.name: "Time zone"
                            background: Rectangle {
                                radius: 6
                                color: zoneButton.hovered ? OverlayTheme.brandOnyxLight : OverlayTheme.field
                                border.color: OverlayTheme.brandBorder
                            }
                            onClicked: zonePopup.opened ? zonePopup.close() : zonePopup.open()
                            contentItem: Row {
                                spacing: 8
                                Column {
                                    width: zoneButton.availableWidth - 20
                                    spacing: 1
                                    Text {
                                        objectName: "timeZoneName"
                                        width: parent.width
                                        text: root.form.timeZoneName
                                        elide: Text.ElideRight
                                        color: OverlayTheme.textPrimary
                                    }
                                    Text {
                                        objectName: "timeZoneOffset"
                                        text: root.form.timeZoneOffset
                                        color: OverlayTheme.textSecondary
                                        font.pixelSize: 11
                                    }
                                }
                                OverlaySymbol {
                                    symbol: "chevron.down"
                                    size: 10
                                    color: OverlayTheme.textSecondary
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            OverlayTooltipArea {
                                anchors.fill: parent
                                text: root.form.timeZoneID
                            }
                            Popup {
                                id: zonePopup
                                objectName: "timeZonePopup"
                                y: zoneButton.height + 4
                                x: 0
                                padding: 0
                                margins: 8
                                background: Rectangle {
                                    color: OverlayTheme.brandOnyx
                                    border.color: OverlayTheme.brandBorder
                                    radius: 8
                                }
                                focus: true
                                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                                onOpened: zoneList.present()
                                onClosed: root.form.zoneChooser.query = ""
                                MeetingTimeZoneChooser {
                                    id: zoneList
                                    zones: root.form.zoneChooser
                                }
                                Connections {
                                    target: root.form.zoneChooser
                                    function onChosen() { zonePopup.close() }
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "startsSummary"
                    width: parent.width
                    text: root.form.startsSummary
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                }
            }

            // Readiness, when the meeting starts now.
            Rectangle {
                visible: !root.form.scheduling
                width: parent.width
                height: 1
                color: OverlayTheme.brandBorder
            }
            ReadinessRows {
                visible: !root.form.scheduling
                width: parent.width
                rows: root.form.readinessRows
            }
        }
    }

    Rectangle {
        id: footer
        visible: !root.form.scheduling
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 56
        color: "transparent"
        Rectangle { width: parent.width; height: 1; color: OverlayTheme.brandBorder }
        QuilletButton {
            objectName: "footerCancel"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Cancel"
            enabled: root.form.cancelEnabled
            onClicked: root.form.cancel()
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Row {
                objectName: "readyToStart"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.form.readyToStart
                spacing: 6
                Accessible.role: Accessible.StaticText
                Accessible.name: "Ready to start"
                OverlaySymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "checkmark"
                    size: 12
                    color: OverlayTheme.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Ready to start"
                    color: OverlayTheme.textSecondary
                }
            }
            QuilletButton {
                objectName: "checkReadiness"
                visible: !root.form.readyToStart
                text: "Check readiness"
                enabled: root.form.checkEnabled
                onClicked: root.form.checkReadiness()
            }
            QuilletButton {
                objectName: "startMeeting"
                kind: QuilletDesign.Primary
                text: root.form.primaryLabel
                enabled: root.form.primaryEnabled
                onClicked: root.form.start()
            }
        }
    }
}
