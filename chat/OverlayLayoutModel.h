/*
 * Holds two sets of fields: the inputs the view writes and one Outputs struct that the output
 * getters read. Writing an input emits inputsChanged, which runs update(); that replaces the whole
 * struct and sends the signals of the groups that differ. The coordinator is held by a weak
 * pointer, and its own signals lead to the same update(). Nothing is computed in a getter, so a
 * binding can read a property as often as it likes.
 */
#pragma once

#include "chat/OverlayLayoutRules.h"
#include "interview/InterviewCoordinator.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The overlay root's derived layout: focus and compact modes, the rows of the assistant column and the
// meeting state in the window controls. The view binds the chat and listening facts; the live meeting's
// facts are read from the interview coordinator (none: no meeting is presented).
class OverlayLayoutModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InterviewCoordinator *interview READ interview WRITE setInterview NOTIFY interviewChanged)
    Q_PROPERTY(bool meetingMode MEMBER m_meetingMode NOTIFY inputsChanged)
    Q_PROPERTY(bool meetingListening MEMBER m_meetingListening NOTIFY inputsChanged)
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY inputsChanged)
    Q_PROPERTY(QString streamingAssistantID MEMBER m_streamingAssistantID NOTIFY inputsChanged)
    Q_PROPERTY(int messageCount MEMBER m_messageCount NOTIFY inputsChanged)
    Q_PROPERTY(bool lastIsAssistant MEMBER m_lastIsAssistant NOTIFY inputsChanged)
    Q_PROPERTY(bool lastHasText MEMBER m_lastHasText NOTIFY inputsChanged)
    Q_PROPERTY(bool showNotesPanel MEMBER m_showNotesPanel NOTIFY inputsChanged)
    Q_PROPERTY(bool meetingHomeAvailable MEMBER m_meetingHomeAvailable NOTIFY inputsChanged)
    Q_PROPERTY(bool overlayCollapsed MEMBER m_overlayCollapsed NOTIFY inputsChanged)
    Q_PROPERTY(bool hasStatusBanner MEMBER m_hasStatusBanner NOTIFY inputsChanged)

    // The live meeting as presented.
    Q_PROPERTY(bool meetingLive READ meetingLive NOTIFY meetingChanged)
    Q_PROPERTY(bool presentsDashboard READ presentsDashboard NOTIFY meetingChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY meetingChanged)
    Q_PROPERTY(bool transitioning READ transitioning NOTIFY meetingChanged)
    Q_PROPERTY(bool hasStoppedInterview READ hasStoppedInterview NOTIFY meetingChanged)
    // Derived flags.
    Q_PROPERTY(bool meetingFocusMode READ meetingFocusMode NOTIFY flagsChanged)
    Q_PROPERTY(bool showsStandaloneLoadingRow READ showsStandaloneLoadingRow NOTIFY flagsChanged)
    Q_PROPERTY(bool wantsHomeCompact READ wantsHomeCompact NOTIFY wantsHomeCompactChanged)
    Q_PROPERTY(QString listenActionLabel READ listenActionLabel NOTIFY meetingChanged)
    Q_PROPERTY(QString listenActionSymbol READ listenActionSymbol NOTIFY meetingChanged)
    Q_PROPERTY(QString meetingStateText READ meetingStateText NOTIFY meetingChanged)
    Q_PROPERTY(QString meetingStateSymbol READ meetingStateSymbol NOTIFY meetingChanged)
    // The rows of the assistant column.
    Q_PROPERTY(bool composerRow READ composerRow NOTIFY rowsChanged)
    Q_PROPERTY(bool chatPanelRow READ chatPanelRow NOTIFY rowsChanged)
    Q_PROPERTY(bool bannerRow READ bannerRow NOTIFY rowsChanged)
    Q_PROPERTY(bool meetingHomeRow READ meetingHomeRow NOTIFY rowsChanged)
    Q_PROPERTY(bool quickActionsRow READ quickActionsRow NOTIFY rowsChanged)
    Q_PROPERTY(bool bottomSpacerRow READ bottomSpacerRow NOTIFY rowsChanged)
public:
    explicit OverlayLayoutModel(QObject *parent = nullptr);

    // Null until one is set and again after the coordinator is destroyed, as the QPointer clears
    // itself.
    InterviewCoordinator *interview() const { return m_interview; }
    // Takes no ownership. Setting the same coordinator again does nothing; another one replaces
    // the connections of the last.
    void setInterview(InterviewCoordinator *interview);

    bool meetingLive() const { return m_out.meetingLive; }
    bool presentsDashboard() const { return m_out.presentsDashboard; }
    bool paused() const { return m_out.paused; }
    bool transitioning() const { return m_out.transitioning; }
    bool hasStoppedInterview() const { return m_out.hasStoppedInterview; }
    bool meetingFocusMode() const { return m_out.meetingFocusMode; }
    bool showsStandaloneLoadingRow() const { return m_out.showsStandaloneLoadingRow; }
    bool wantsHomeCompact() const { return m_out.wantsHomeCompact; }
    QString listenActionLabel() const { return m_out.listenActionLabel; }
    QString listenActionSymbol() const { return m_out.listenActionSymbol; }
    QString meetingStateText() const { return m_out.meetingState.text; }
    QString meetingStateSymbol() const { return m_out.meetingState.symbol; }
    bool composerRow() const { return m_out.rows.composer; }
    bool chatPanelRow() const { return m_out.rows.chatPanel; }
    bool bannerRow() const { return m_out.rows.banner; }
    bool meetingHomeRow() const { return m_out.rows.meetingHome; }
    bool quickActionsRow() const { return m_out.rows.quickActions; }
    bool bottomSpacerRow() const { return m_out.rows.bottomSpacer; }

signals:
    void interviewChanged();
    // The MEMBER properties emit this only when the written value differs, and each emission
    // recomputes all outputs, so three changed inputs mean three runs of update().
    void inputsChanged();
    // Each group notifies only when one of its values changes, so a binding on one group is not
    // re-evaluated by another (the collapsed setting feeds the rows and follows wantsHomeCompact).
    void meetingChanged();
    void flagsChanged();
    void wantsHomeCompactChanged();
    void rowsChanged();

private:
    // The flag defaults match a model with no coordinator: the dashboard is presented and no
    // meeting is live. The labels and rows get their real values from the first update().
    struct Outputs {
        bool meetingLive = false;
        bool presentsDashboard = true;
        bool paused = false;
        bool transitioning = false;
        bool hasStoppedInterview = false;
        bool meetingFocusMode = false;
        bool showsStandaloneLoadingRow = false;
        bool wantsHomeCompact = false;
        QString listenActionLabel;
        QString listenActionSymbol;
        // Text and symbol are compared together, so a change of either sends meetingChanged.
        OverlayLayoutRules::MeetingStateLabel meetingState;
        // One signal covers all six rows: collapsing the panel flips both chatPanel and
        // bottomSpacer yet sends rowsChanged once.
        OverlayLayoutRules::ColumnRows rows;
        bool operator==(const Outputs &) const = default;
    };
    // Must run after a change to anything it reads, or the getters keep the old results.
    void update();

    QPointer<InterviewCoordinator> m_interview;
    // On its own this rules out the compact home; focus mode needs m_meetingListening as well.
    bool m_meetingMode = false;
    bool m_meetingListening = false;
    bool m_isLoading = false;
    // Only whether it is empty counts: any id means that an answer is streaming.
    QString m_streamingAssistantID;
    // Only tested against zero, so going from 3 to 4 messages changes no output, while going from
    // 0 to 1 can.
    int m_messageCount = 0;
    bool m_lastIsAssistant = false;
    bool m_lastHasText = false;
    // An open notes panel keeps the home from being compact and affects no other output.
    bool m_showNotesPanel = false;
    // While the dashboard is presented and no meeting is live, true takes the composer row away
    // and lets the home row show in an open panel.
    bool m_meetingHomeAvailable = false;
    bool m_overlayCollapsed = false;
    bool m_hasStatusBanner = false;
    Outputs m_out;
};
