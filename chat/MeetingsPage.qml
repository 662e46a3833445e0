import QtQuick
import Quillet.Overlay
import Quillet.Interview
import Quillet.Home
import Quillet.Meetingsetup

// The workspace's meetings page: the meetings home by itself, with the scheduled meetings workspace and its
// month calendar or, in place of its content, the app's meeting setup form.
InterviewHomeView {
    objectName: "meetingsPage"
    assistantSurface: false
    calendar: Component {
        MeetingMonthCalendar {}
    }
    readinessRows: Component {
        ReadinessRows {
            rows: MeetingSetupFormState.readinessRows
        }
    }
    setupSheet: Component {
        MeetingSetupForm {
            form: MeetingSetupFormState
        }
    }
}
