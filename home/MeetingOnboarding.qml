import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillet.Overlay
import Quillet.Home

// First run: welcome, browser sign-in, the live test of meeting-audio capture, and the wait while the
// finished profile is stored. The page follows the coordinator and the account. It fills its host: the page
// scrolls (showing a scroll bar while there is more of it) and the live test's level and Continue buttons
// stay in sight under it, right below the page while it fits.
// API: `readinessRows` (Component): the readiness checklist shown on the live-test page; none shows nothing.
Item {
    id: onboarding

    required property MeetingHomeModel home
    property Component readinessRows: null
    readonly property bool liveTest: home.onboardingPage === MeetingHomeRules.LiveTest
    readonly property real columnWidth: Math.max(0, Math.min(620, width - 64))
    // The least height that keeps the live test's title, its test buttons and the way on in sight (what
    // follows the buttons scrolls); the other pages scroll as a whole.
    readonly property real leastHeight: liveTest ? pages.y + liveTestTitle.implicitHeight + liveTestIntro.implicitHeight
                                                   + liveTestButtons.implicitHeight + 2 * liveTestCard.spacing
                                                   + liveTestActions.implicitHeight + liveTestActions.Layout.topMargin
                                                   + liveTestActions.Layout.bottomMargin
                                                 : 0

    // When a live test ends, its result (the checklist under the test's buttons, below the fold of the first
    // panel) is scrolled into sight, and kept there while its rows settle, until the user scrolls.
    readonly property bool checking: home.checking
    property bool revealsResult: false
    readonly property real resultTop: pages.y + liveTestCard.y + resultSlot.y
    readonly property real resultBottom: resultTop + resultSlot.height
    function revealResult() {
        if (revealsResult && liveTest)
            scroller.contentY = OverlayKit.scrollToReveal(scroller.contentY, scroller.height, scroller.contentHeight,
                                                          resultTop, resultBottom)
    }
    onCheckingChanged: {
        revealsResult = !checking
        revealResult()
    }
    onResultTopChanged: revealResult()
    onResultBottomChanged: revealResult()

    objectName: "meetingOnboarding"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: scroller
            objectName: "onboardingScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            Layout.maximumHeight: contentHeight
            contentWidth: width
            // The live test is tighter: on the first panel its test buttons show without scrolling.
            contentHeight: pages.implicitHeight + (onboarding.liveTest ? 24 : 64)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            onMovementStarted: onboarding.revealsResult = false
            onHeightChanged: onboarding.revealResult()
            onContentHeightChanged: onboarding.revealResult()
            ScrollBar.vertical: OverlayScrollBar {
                objectName: "onboardingScrollBar"
                policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            ColumnLayout {
                id: pages
                x: (scroller.width - width) / 2
                y: onboarding.liveTest ? 12 : 32
                width: onboarding.columnWidth
                spacing: 16

                // 1. Welcome
                ColumnLayout {
                    objectName: "onboardingWelcome"
                    visible: onboarding.home.onboardingPage === MeetingHomeRules.Welcome
                    Layout.fillWidth: true
                    spacing: 16
                    Text {
                        text: "Set up Quillet"
                        textFormat: Text.PlainText
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 26
                        font.weight: Font.Medium
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Prepare your interview, check capture, and keep your transcript and chat saved on this computer."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 14
                    }
                    QuilletButton {
                        objectName: "onboardingContinueButton"
                        kind: QuilletDesign.Primary
                        text: "Continue"
                        onClicked: onboarding.home.acceptWelcome()
                    }
                }

                // 2. Sign-in
                ColumnLayout {
                    objectName: "onboardingSignIn"
                    visible: onboarding.home.onboardingPage === MeetingHomeRules.SignIn
                    Layout.fillWidth: true
                    spacing: 16
                    Text {
                        text: "Sign in to continue"
                        textFormat: Text.PlainText
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 20
                        font.weight: Font.Medium
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "An account is required for live transcription and Assist."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 14
                    }
                    QuilletButton {
                        objectName: "onboardingSignInButton"
                        kind: QuilletDesign.Primary
                        text: onboarding.home.signingIn ? "Signing in…" : "Sign in with browser"
                        enabled: !onboarding.home.signingIn
                        onClicked: onboarding.home.signIn()
                    }
                    Text {
                        objectName: "onboardingAuthError"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: onboarding.home.authError
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: "orange"
                        font.pixelSize: 13
                    }
                }

                // 3. Finishing
                ColumnLayout {
                    objectName: "onboardingFinishing"
                    visible: onboarding.home.onboardingPage === MeetingHomeRules.Finishing
                    Layout.fillWidth: true
                    spacing: 16
                    Row {
                        objectName: "finishingSetupProgress"
                        visible: onboarding.home.finishingWaits
                        spacing: 10
                        ActivitySpinner {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Finishing setup…"
                            textFormat: Text.PlainText
                            color: OverlayTheme.textPrimary
                            font.pixelSize: 14
                        }
                    }
                    QuilletButton {
                        objectName: "retryFinishingButton"
                        visible: !onboarding.home.finishingWaits
                        text: "Retry finishing setup"
                        onClicked: onboarding.home.retryFinishing()
                    }
                }

                // 4. Live test
                ColumnLayout {
                    id: liveTestCard
                    objectName: "onboardingLiveTest"
                    visible: onboarding.home.onboardingPage === MeetingHomeRules.LiveTest
                    Layout.fillWidth: true
                    spacing: 10
                    Text {
                        id: liveTestTitle
                        text: "Test permissions live"
                        textFormat: Text.PlainText
                        color: OverlayTheme.textPrimary
                        font.pixelSize: 20
                        font.weight: Font.Medium
                    }
                    Text {
                        id: liveTestIntro
                        Layout.fillWidth: true
                        text: "System audio only. Your microphone is never captured."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: OverlayTheme.textSecondary
                        font.pixelSize: 14
                    }
                    Flow {
                        id: liveTestButtons
                        Layout.fillWidth: true
                        spacing: 8
                        QuilletButton {
                            objectName: "grantPermissionsButton"
                            text: "Grant permissions"
                            onClicked: onboarding.home.grantPermissions()
                        }
                        QuilletButton {
                            id: runLiveTest
                            objectName: "runLiveTestButton"
                            readonly property string idleLabel: "Run live test"
                            readonly property string busyLabel: "Checking…"
                            // As wide as the wider of its two labels: the row does not move when it changes.
                            implicitWidth: Math.max(idleWidth.advanceWidth, busyWidth.advanceWidth) + leftPadding
                                           + rightPadding
                            text: onboarding.home.checking ? busyLabel : idleLabel
                            enabled: !onboarding.home.checking
                            onClicked: onboarding.home.runLiveTest()
                            TextMetrics {
                                id: idleWidth
                                font.pixelSize: runLiveTest.look.fontSize
                                font.weight: Font.Medium
                                text: runLiveTest.idleLabel
                            }
                            TextMetrics {
                                id: busyWidth
                                font.pixelSize: runLiveTest.look.fontSize
                                font.weight: Font.Medium
                                text: runLiveTest.busyLabel
                            }
                        }
                        QuilletButton {
                            objectName: "playTestSoundButton"
                            text: "Play test sound"
                            onClicked: onboarding.home.playTestSound()
                        }
                    }
                    // What this machine's permission facts say is missing, if anything.
                    Text {
                        objectName: "onboardingPermissionFact"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        text: onboarding.home.permissionFact
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: "orange"
                        font.pixelSize: 12
                    }
                    Loader {
                        id: resultSlot
                        objectName: "readinessRowsSlot"
                        Layout.fillWidth: true
                        active: onboarding.readinessRows !== null
                        sourceComponent: onboarding.readinessRows
                    }
                }
            }
        }

        // The live test's way on, always in sight under the page.
        ColumnLayout {
            id: liveTestActions
            objectName: "liveTestActions"
            visible: onboarding.liveTest
            Layout.fillWidth: false
            Layout.preferredWidth: onboarding.columnWidth
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 16
            spacing: 12
            Rectangle {
                objectName: "liveTestLevel"
                Layout.fillWidth: true
                Layout.preferredHeight: 6
                radius: 3
                color: Qt.rgba(1, 1, 1, 0.1)
                Accessible.role: Accessible.ProgressBar
                Accessible.name: "Audio level"
                Rectangle {
                    width: parent.width * Math.max(0, Math.min(1, onboarding.home.audioLevel))
                    height: parent.height
                    radius: 3
                    color: "#34c759"
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                QuilletButton {
                    objectName: "continueWithoutAudioButton"
                    text: "Continue without audio"
                    onClicked: onboarding.home.continueWithoutAudio()
                }
                QuilletButton {
                    objectName: "continueAfterTestButton"
                    kind: QuilletDesign.Primary
                    text: "Continue"
                    enabled: onboarding.home.canContinueAfterTest
                    onClicked: onboarding.home.continueAfterTest()
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
