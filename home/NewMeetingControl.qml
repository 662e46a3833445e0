import QtQuick
import QtQuick.Controls
import Quillet.Overlay
import Quillet.Interview
import Quillet.Home

// "New meeting": a click, or the pointer coming back over it, opens its menu of "Start now" and
// "Schedule meeting" (and "Scheduled meetings" when asked for). Disabled while a meeting is live, the
// meetings are loading, or one starts or ends.
// API: interview, dropdownHost (the OverlayDropdownHost that draws the menu), navigation (for
// "Scheduled meetings"), showsScheduledMeetings.
Item {
    id: control

    required property InterviewCoordinator interview
    required property Item dropdownHost
    property OverlayNavigation navigation: null
    property bool showsScheduledMeetings: false
    property bool presented: false
    property int menuGeneration: 0

    function openMenu() {
        presented = false
        menuGeneration += 1
        presented = true
    }

    objectName: "newMeetingControl"
    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    enabled: actions.available

    NewMeetingActions {
        id: actions
        interview: control.interview
        navigation: control.navigation
        showsScheduledMeetings: control.showsScheduledMeetings
    }

    AbstractButton {
        id: button
        objectName: "new-meeting" // its accessibility identifier too
        anchors.fill: parent
        implicitWidth: content.implicitWidth + 16
        implicitHeight: Math.max(28, content.implicitHeight)
        hoverEnabled: true
        Accessible.name: "New meeting"
        // Qt Quick 6.4 has no expanded state: the menu's state follows the hint in the description.
        Accessible.description: "Open meeting actions. " + (control.presented ? "Expanded" : "Collapsed")
        Accessible.role: Accessible.ButtonMenu
        background: OverlayHoverHighlight {
            cornerRadius: 6
            enabled: button.enabled
        }
        contentItem: Item {
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 5
                OverlaySymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "plus"
                    size: 12
                    color: OverlayTheme.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "New meeting"
                    textFormat: Text.PlainText
                    color: OverlayTheme.textSecondary
                    font.pixelSize: 12
                }
                OverlaySymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.down"
                    size: 10
                    color: OverlayTheme.textSecondary
                }
            }
        }
        // Each click opens the menu afresh, its first entry active; a quick second click counts as one.
        onClicked: control.openMenu()
        onDoubleClicked: control.openMenu()

        // Inside the button, which takes the hover: an area behind it would never see the pointer.
        OverlayIntentionalHover {
            objectName: "newMeetingHoverIntent"
            anchors.fill: parent
            enabled: control.enabled
            onTriggered: if (actions.available) control.presented = true
        }
    }

    OverlayDropdown {
        id: menu
        host: control.dropdownHost
        anchorItem: button
        menuWidth: 176
        menuHeight: actions.menuHeight
        content: Component {
            OverlayActionMenu {
                objectName: "newMeetingMenu"
                dropdown: menu
                items: actions.items
                onDismissRequested: control.presented = false
            }
        }
        onPresentedChanged: if (!presented) control.presented = false
        onTriggered: itemId => actions.choose(itemId)
    }
    Binding {
        target: menu
        property: "presented"
        value: control.presented
    }
}
