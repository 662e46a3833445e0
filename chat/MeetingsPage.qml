import QtQuick
import Quillet.Overlay
import Quillet.Interview
import Quillet.Home

// The workspace's meetings page: the meetings home by itself, with the scheduled meetings workspace or
// the setup of the meeting being prepared.
InterviewHomeView {
    objectName: "meetingsPage"
    assistantSurface: false
}
