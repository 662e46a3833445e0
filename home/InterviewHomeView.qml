import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Settings
import Quillet.Account
import Quillet.Overlay
import Quillet.Interview
import Quillet.Home

// The meetings home: the storage banner over the content that the meeting state calls for (the store
// opening, the onboarding, the upcoming strip or the scheduled meetings workspace, or the setup), and the
// resume and delete confirmations. The overlay's chat panel hosts it as the assistant surface; the
// workspace's meetings page as the full workspace.
// API: interview, navigation, assistantSurface, embedded (false adds the header and a minimum size);
// the places that other views fill: `setupSheet` (the meeting setup form, which replaces the content while
// a setup shows; the assistant surface keeps its strip and has none), `readinessRows` (the onboarding's
// readiness checklist) and `calendar` (the workspace's month calendar).
Rectangle {
    id: view

    required property InterviewCoordinator interview
    required property OverlayNavigation navigation
    property bool assistantSurface: false
    property bool embedded: true
    property Component setupSheet: null
    property Component readinessRows: null
    property Component calendar: null
    readonly property MeetingHomeModel home: model
    // The least height of what shows: the storage banner and what the page keeps in sight.
    readonly property real leastHeight: (storageBanner.visible ? storageBanner.implicitHeight + 24 : 0)
                                        + (homeContent.item && homeContent.item.leastHeight
                                           ? homeContent.item.leastHeight : 0)

    objectName: assistantSurface ? "meetingHomeSurface" : "meetingHomeWorkspace"
    implicitWidth: embedded ? 0 : 800
    implicitHeight: embedded ? 0 : 600
    color: assistantSurface ? "transparent" : OverlayTheme.brandOnyxDark

    MeetingHomeModel {
        id: model
        interview: view.interview
        auth: AuthService
        navigation: view.navigation
        assistantSurface: view.assistantSurface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            visible: !view.embedded
            Layout.fillWidth: true
            Layout.margins: 20
            Image {
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                source: SettingsStore.stealthFromScreenShare ? "qrc:/images/AppLogoStealth.svg"
                                                             : "qrc:/images/AppLogo.svg"
                sourceSize: Qt.size(32, 32)
            }
            Text {
                text: "Quillet"
                textFormat: Text.PlainText
                color: OverlayTheme.textPrimary
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            OverlaySymbol { symbol: "calendar"; size: 12; color: OverlayTheme.textSecondary }
            Text {
                text: "Meeting workspace"
                textFormat: Text.PlainText
                color: OverlayTheme.textSecondary
                font.pixelSize: 12
            }
        }
        Rectangle {
            visible: !view.embedded
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: OverlayTheme.border
        }

        RowLayout {
            id: storageBanner
            objectName: "storageBanner"
            visible: model.storageError.length > 0
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            OverlaySymbol {
                symbol: "exclamationmark.triangle.fill"
                size: 13
                color: "orange"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "storageBannerText"
                    Layout.fillWidth: true
                    text: model.storageError
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "orange"
                    font.pixelSize: 13
                }
                // The file the notice names briefly, in full, for the user to find or copy.
                OverlayCopyableText {
                    objectName: "storageBannerFile"
                    visible: text.length > 0
                    Layout.fillWidth: true
                    text: view.interview.storageErrorFile
                }
            }
            QuilletButton {
                objectName: "recoverStorageButton"
                visible: model.offersStorageRecovery
                text: "Recover storage"
                enabled: !model.recoveringStorage
                onClicked: model.retryStorage()
            }
        }

        Loader {
            id: homeContent
            objectName: "homeContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (model.content) {
                case MeetingHomeRules.Loading: return loading
                case MeetingHomeRules.StorageRecovery: return recovery
                case MeetingHomeRules.Setup: return view.setupSheet
                case MeetingHomeRules.Onboarding: return onboardingPage
                case MeetingHomeRules.Strip: return stripPage
                default: return workspacePage
                }
            }
        }
    }

    HomeConfirmation {
        objectName: "resumeMeetingAlert"
        anchors.fill: parent
        visible: model.showsResumeAlert
        title: "Resume unfinished meeting?"
        message: model.resumeMessage
        onDismissed: model.postponeRecovery()
        QuilletButton {
            objectName: "resumeMeetingButton"
            kind: QuilletDesign.Primary
            text: "Resume"
            onClicked: model.recover()
        }
        QuilletButton {
            objectName: "finishRecoveredButton"
            text: "Finish meeting"
            onClicked: model.finishRecovered()
        }
        QuilletButton {
            objectName: "postponeRecoveryButton"
            text: "Later"
            onClicked: model.postponeRecovery()
        }
    }

    HomeConfirmation {
        objectName: "deleteMeetingAlert"
        anchors.fill: parent
        visible: model.deletePending
        title: model.deleteTitle
        message: model.deleteMessage
        onDismissed: model.cancelDelete()
        QuilletButton {
            objectName: "cancelDeleteButton"
            text: "Cancel"
            onClicked: model.cancelDelete()
        }
        QuilletButton {
            objectName: "confirmDeleteButton"
            text: "Delete"
            destructive: true
            onClicked: model.confirmDelete()
        }
    }

    // Menus opened inside the home (the New meeting control's) are drawn here, above its content.
    OverlayDropdownHost {
        id: homeDropdownHost
        anchors.fill: parent
    }

    Component {
        id: loading
        Item {
            objectName: "homeLoading"
            Row {
                anchors.centerIn: parent
                spacing: 10
                ActivitySpinner {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Opening your encrypted interview storage…"
                    textFormat: Text.PlainText
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 14
                }
            }
        }
    }
    Component {
        id: recovery
        Item {
            objectName: "homeStorageRecovery"
            Text {
                objectName: "homeStorageRecoveryLine"
                anchors.centerIn: parent
                visible: text.length > 0
                width: Math.min(implicitWidth, parent.width - 40)
                text: model.storageRecoveryLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: OverlayTheme.textSecondary
                font.pixelSize: 14
            }
        }
    }
    Component {
        id: onboardingPage
        MeetingOnboarding {
            home: model
            readinessRows: view.readinessRows
        }
    }
    Component {
        id: stripPage
        UpcomingMeetingsStrip {
            home: model
        }
    }
    Component {
        id: workspacePage
        ScheduledMeetingsWorkspace {
            home: model
            interview: view.interview
            dropdownHost: homeDropdownHost
            calendar: view.calendar
        }
    }
}
