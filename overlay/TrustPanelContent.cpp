/*
 * Builds the panel's three rows from two flags. The setters store a flag and emit rowsChanged, and
 * rowList() builds the rows afresh from the flags, so no stored list can go stale.
 */
#include "overlay/TrustPanelContent.h"

#include "overlay/OverlayUIHelpers.h"

QString TrustPanelContent::meetingAudioStatus(bool meetingListening, bool systemAudioActive)
{
    // The system audio flag matters only while listening; otherwise the status is "Off" whatever
    // its value.
    return meetingListening ? OverlayUIHelpers::listenBadge(systemAudioActive) : QStringLiteral("Off");
}

QList<TrustPanelContent::Row> TrustPanelContent::rows(bool meetingListening, bool systemAudioActive)
{
    return {{QStringLiteral("ear"), QStringLiteral("Meeting audio"),
             QStringLiteral("Accessed only when listening is enabled."),
             meetingAudioStatus(meetingListening, systemAudioActive)},
            {QStringLiteral("viewfinder"), QStringLiteral("Screen content"),
             QStringLiteral("Accessed through Capture & Solve when you select an area of your screen."),
             QStringLiteral("On request")},
            {QStringLiteral("doc.text"), QStringLiteral("Attached documents"),
             QStringLiteral("Used only for the meeting they are attached to."), QString()}};
}

QString TrustPanelContent::accessibleValue(const QString &status, const QString &detail)
{
    // "On request" and "Used once." become "On request. Used once."
    return status + QStringLiteral(". ") + detail;
}

void TrustPanelContent::setMeetingListening(bool listening)
{
    // exchange stores the new value and returns the old one, so the signal is emitted after the
    // change, and not for an equal value.
    if (std::exchange(m_meetingListening, listening) != listening) emit rowsChanged();
}

void TrustPanelContent::setSystemAudioActive(bool active)
{
    if (std::exchange(m_systemAudioActive, active) != active) emit rowsChanged();
}

QVariantList TrustPanelContent::rowList() const
{
    QVariantList list;
    // Each row is wrapped in a QVariant because the list is untyped.
    for (const Row &row : rows(m_meetingListening, m_systemAudioActive))
        list << QVariant::fromValue(row);
    return list;
}
