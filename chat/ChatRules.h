#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The chat view's rules as the QML views call them: each function hands its arguments to the rule of
// its concern (column, bubble, composer, layout, banners, transcript, history) and returns plain values.
class ChatRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Chat column.
    Q_INVOKABLE static qreal bottomSpacerHeight(qreal viewportHeight, qreal endMarkerBottom, qreal latestQuestionTop,
                                                bool hasLatestQuestion);
    Q_INVOKABLE static bool showsScrollToLatest(qreal viewportHeight, qreal endMarkerBottom, bool current);
    Q_INVOKABLE static int firstVisibleIndex(int messageCount, bool meetingFocusMode, bool showFullChat);
    Q_INVOKABLE static QString showEarlierLabel(int hiddenCount);
    Q_INVOKABLE static int loadingDotsPhase(double msecsSinceEpoch);
    Q_INVOKABLE static bool showsStandaloneLoadingRow(bool isLoading, const QString &streamingAssistantID,
                                                      int messageCount, bool lastIsAssistant, const QString &lastText);

    // Message bubble: the content is one of "questionPill", "loadingRow", "structuredStreaming",
    // "streamingText", "structured", "markdown".
    Q_INVOKABLE static QString bubbleContent(bool isUser, const QString &responseText, bool isLoading, bool isStreaming,
                                             bool hasCodingPayload, const QVariant &payload);
    Q_INVOKABLE static bool showsActionRow(const QString &content, const QString &responseText);
    // {retry, fixCode}
    Q_INVOKABLE static QVariantMap recovery(const QString &content, bool incomplete, bool repairAvailable,
                                            bool repairDismissed, bool supportsRevision);
    Q_INVOKABLE static bool showsViewedScreen(bool isUser, bool usesScreen, bool lastAssistViewedScreen,
                                              bool isLatestAnswer);

    // Composer.
    Q_INVOKABLE static QString composerPlaceholder(const QVariant &capturePhase, const QString &captureError,
                                                   bool hasMessages, bool overlayCollapsed);
    Q_INVOKABLE static bool sendEnabled(const QVariant &capturePhase, bool isLoading, const QString &input);
    Q_INVOKABLE static bool submitAllowed(const QVariant &capturePhase, bool isLoading, bool isCapturingScreen,
                                          const QString &input);
    Q_INVOKABLE static bool showsQuickActions(bool showQuestionDetected, const QString &detectedQuestionLine);

    // Layout of the root and the assistant column.
    Q_INVOKABLE static bool meetingFocusMode(bool meetingMode, bool meetingListening);
    // Keys: hasMessages, presentsDashboard, meetingMode, meetingLive, paused, showNotesPanel,
    // showsStandaloneLoadingRow.
    Q_INVOKABLE static bool wantsHomeCompact(const QVariantMap &inputs);
    // `audioEnabled`: true, false, or undefined for a setup that left it unset.
    Q_INVOKABLE static QString listenActionLabel(bool paused, bool meetingLive, const QVariant &audioEnabled);
    // {text, symbol}
    Q_INVOKABLE static QVariantMap meetingStateLabel(bool meetingLive, const QVariant &audioEnabled, bool paused);
    // Keys: meetingLive, presentsDashboard, meetingHomeAvailable, overlayCollapsed, hasStatusBanner. Result:
    // {composer, chatPanel, banner, meetingHome, quickActions, bottomSpacer}.
    Q_INVOKABLE static QVariantMap columnRows(const QVariantMap &inputs);

    // Banners and the footer. The banner inputs are the fields of the status banner rule by name; the result
    // is {kind, message, accent ("orange", "brandMist", "accentBlue"), symbol, primaryTitle, secondaryTitle}
    // or an empty map.
    Q_INVOKABLE static QVariantMap statusBanner(const QVariantMap &inputs);
    Q_INVOKABLE static bool showsStatusFooter(const QString &status, bool isLoading, bool showsStandaloneLoadingRow,
                                              bool hasInterruptedQuestion, const QVariant &lastMessageText);
    // Keys: meetingLive, storageError, warning, silenceWarning, suggestEnd. Result {line, tone ("red",
    // "orange"), offersEnd} or an empty map.
    Q_INVOKABLE static QVariantMap interviewNotice(const QVariantMap &inputs);

    // Transcript panes.
    Q_INVOKABLE static QString transcriptSubtitle(bool paused);
    Q_INVOKABLE static QString transcriptEmptyText(int committedLineCount, const QString &latestLine, bool paused);
    Q_INVOKABLE static QString transcriptPendingLine(bool meetingListening, const QString &latestLine,
                                                     const QVariant &lastCommitted);
    Q_INVOKABLE static QString miniTranscriptLine(const QString &latestLine);
    // {youRecent, meetingRecent, hasYouContent, hasMeetingContent}
    Q_INVOKABLE static QVariantMap focusTranscript(const QString &liveTranscript, const QString &latestLine);

    // History. Records are maps with id, ownerID, createdAt, modeID, endedAt, isScheduled, hasDetails,
    // hasExportableContent, transcript (list of texts) and title. Groups: [{day, title, rows: [{id, title,
    // subtitle, icon, canExport, exportHelp, canDelete, accessibleName}]}].
    Q_INVOKABLE static QVariantList historyGroups(const QVariantList &records, const QString &userID,
                                                  const QString &liveID);
    // The open record as {id, title, subtitle, icon, canExport, exportHelp, hasTranscript, copyHelp,
    // transcript, lines, hasDetails, canResume}, or an empty map for the list.
    // The modes offered in the mode menu, built-in first: [{id, name, icon, description}].
    Q_INVOKABLE static QVariantList modes();
    // The colour of a banner accent or notice tone: "orange", "red", "brandMist", "accentBlue".
    Q_INVOKABLE static QColor accentColor(const QString &accent);
    // Replaces the clipboard's content with the text, as plain text.
    Q_INVOKABLE static bool copyToPasteboard(const QString &text);
    Q_INVOKABLE static QVariantMap historyDetail(const QVariantList &records, const QString &selection,
                                                 const QString &userID, const QString &liveID);
};
