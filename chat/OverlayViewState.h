#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The overlay's presentation state, shared by the root view and the containers it lays out (history
// selection, composer focus, transcript follow, chat scroll geometry, open menus). The containers ask
// for the root's actions through its signals; the root view carries them out.
class OverlayViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString historySelection MEMBER m_historySelection NOTIFY historySelectionChanged)
    Q_PROPERTY(bool inputFocused MEMBER m_inputFocused NOTIFY inputFocusedChanged)
    Q_PROPERTY(bool showFullChatInMeeting MEMBER m_showFullChatInMeeting NOTIFY showFullChatInMeetingChanged)
    Q_PROPERTY(bool modeMenuPresented MEMBER m_modeMenuPresented NOTIFY modeMenuPresentedChanged)
    Q_PROPERTY(bool followsTranscript MEMBER m_followsTranscript NOTIFY followsTranscriptChanged)
    Q_PROPERTY(bool showScrollToBottom MEMBER m_showScrollToBottom NOTIFY showScrollToBottomChanged)
    Q_PROPERTY(qreal chatBottomOffset MEMBER m_chatBottomOffset NOTIFY chatBottomOffsetChanged)
    Q_PROPERTY(qreal chatViewportHeight MEMBER m_chatViewportHeight NOTIFY chatViewportHeightChanged)
    Q_PROPERTY(qreal latestQuestionTop MEMBER m_latestQuestionTop NOTIFY latestQuestionTopChanged)
    Q_PROPERTY(
        bool permissionBannerDismissed MEMBER m_permissionBannerDismissed NOTIFY permissionBannerDismissedChanged)
    Q_PROPERTY(bool showNotesPanel MEMBER m_showNotesPanel NOTIFY showNotesPanelChanged)
public:
    using QObject::QObject;

signals:
    void historySelectionChanged();
    void inputFocusedChanged();
    void showFullChatInMeetingChanged();
    void modeMenuPresentedChanged();
    void followsTranscriptChanged();
    void showScrollToBottomChanged();
    void chatBottomOffsetChanged();
    void chatViewportHeightChanged();
    void latestQuestionTopChanged();
    void permissionBannerDismissedChanged();
    void showNotesPanelChanged();

    // What the containers ask of the root view.
    void settingsRequested(const QString &tab);
    void historyRequested();
    void transcriptRequested();
    void overlayCollapseRequested(bool collapsed);
    void stealthToggleRequested();
    void bannerPrimaryRequested(int kind);
    void bannerSecondaryRequested(int kind);

private:
    QString m_historySelection;
    bool m_inputFocused = false;
    bool m_showFullChatInMeeting = false;
    bool m_modeMenuPresented = false;
    bool m_followsTranscript = true;
    bool m_showScrollToBottom = false;
    qreal m_chatBottomOffset = 0;
    qreal m_chatViewportHeight = 0;
    qreal m_latestQuestionTop = 0;
    bool m_permissionBannerDismissed = false;
    bool m_showNotesPanel = false;
};
