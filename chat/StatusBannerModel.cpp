/*
 * Turns the properties bound by the view into one banner and its presentation. A property change
 * emits inputsChanged, which runs update: it gathers the inputs, asks StatusBannerRules, stores
 * the results and emits changed if any of them differ. The getters read only those stored results,
 * so a view sees banner, slot state and said texts from the same pass.
 */
#include "chat/StatusBannerModel.h"

#include "chat/ChatRules.h"
#include "settings/ModeStore.h"

namespace {

// The bound strings have no null state, so an empty one stands for an absent value in the rules.
std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// An empty id, a missing store or an unknown id gives no name, and the mode suggestion then does
// not apply.
std::optional<QString> modeName(const QString &modeID)
{
    const ModeStore *modes = ModeStore::shared();
    if (modeID.isEmpty() || !modes) return std::nullopt;
    const auto mode = modes->mode(modeID);
    return mode ? std::optional<QString>(mode->name) : std::nullopt;
}

} // namespace

StatusBannerModel::StatusBannerModel(QObject *parent)
    : QObject(parent)
{
    // With the default inputs the first update finds no banner, equal to the initial members, so
    // construction emits nothing.
    connect(this, &StatusBannerModel::inputsChanged, this, &StatusBannerModel::update);
    update();
}

StatusBannerInputs StatusBannerModel::inputs() const
{
    StatusBannerInputs in;
    in.meetingMode = m_meetingMode;
    in.meetingListening = m_meetingListening;
    in.meetingStatusMessage = m_meetingStatusMessage;
    if (!m_meetingPermissionIssue.isEmpty())
        in.meetingPermissionIssue = StatusBannerInputs::MeetingIssue::screenRecordingDenied;
    in.permissionHint = nonEmpty(m_permissionHint);
    in.permissionBannerDismissed = m_permissionBannerDismissed;
    in.usesScreen = m_usesScreen;
    in.showMeetingAudioNudge = m_showMeetingAudioNudge;
    in.meetingAudioBannerMessage = nonEmpty(m_meetingAudioBannerMessage);
    if (m_meetingAudioState == QLatin1String("needsScreenRecording"))
        in.meetingAudioState = StatusBannerInputs::AudioState::needsScreenRecording;
    in.suggestedModeName = modeName(m_suggestedModeId);
    in.showExportPrompt = m_showExportPrompt;
    in.hasNotes = m_hasNotes;
    in.captureSystemAudio = m_captureSystemAudio;
    in.needsScreenRecording = m_needsScreenRecording;
    in.screenRecordingHint = m_screenRecordingHint;
    in.systemAudioActive = m_systemAudioActive;
    return in;
}

StatusBannerModel::Kind StatusBannerModel::kind() const
{
    // The rule's kinds in the same order, after None.
    static_assert(int(StatusBanner::Kind::screenRecordingHint) + 1 == int(Kind::ScreenRecordingHint));
    // The shift by one leaves 0 for None: the rule's meetingPermission is 0 and becomes 1. The
    // assertion compares just the last pair, so a new kind must go at the same place in both
    // enums.
    return m_banner ? Kind(int(m_banner->kind) + 1) : Kind::None;
}

QColor StatusBannerModel::accent() const
{
    if (!m_banner) return ChatRules::accentColor(QString());
    switch (m_banner->accent) {
    case StatusBanner::Accent::orange:
        return ChatRules::accentColor(QStringLiteral("orange"));
    case StatusBanner::Accent::brandMist:
        return ChatRules::accentColor(QStringLiteral("brandMist"));
    case StatusBanner::Accent::accentBlue:
        break;
    }
    return ChatRules::accentColor(QStringLiteral("accentBlue"));
}

QString StatusBannerModel::symbol() const
{
    // Orange is the accent of the two problem banners, so it also selects the warning triangle.
    if (!m_banner) return {};
    return m_banner->accent == StatusBanner::Accent::orange ? QStringLiteral("exclamationmark.triangle.fill")
                                                            : QStringLiteral("info.circle.fill");
}

void StatusBannerModel::update()
{
    const StatusBannerInputs in = inputs();
    auto banner = StatusBannerRules::banner(in);
    const bool shown = StatusBannerRules::showsBanner(in);
    // Collapsing empties the said texts but leaves shown as it is, so the notice and footer may
    // speak again while the banner is out of sight.
    const QStringList said = shown && banner && !m_overlayCollapsed ? StatusBannerRules::said(*banner) : QStringList();
    // Different inputs often lead to the same banner; stopping here spares the view a needless
    // refresh.
    if (banner == m_banner && shown == m_shown && said == m_said) return;
    // All three members are stored before the signal, since its handlers read them through the
    // getters.
    m_banner = std::move(banner);
    m_shown = shown;
    m_said = said;
    emit changed();
}
