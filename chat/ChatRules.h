#pragma once

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The chat view's rules as the QML views call them: each function hands its arguments to the rule of
// its concern (column, bubble, composer, layout, banners, transcript, menus) and returns plain values.
class ChatRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Chat column.
    Q_INVOKABLE static qreal bottomSpacerHeight(qreal viewportHeight, qreal endMarkerBottom, qreal latestQuestionTop,
                                                bool hasLatestQuestion);
    Q_INVOKABLE static qreal maxContentY(qreal contentHeight, qreal viewportHeight, bool hasLatestQuestion,
                                         qreal latestQuestionY);
    Q_INVOKABLE static qreal scrollToKeepEndInSight(qreal endMarkerBottom, qreal oldViewportHeight,
                                                    qreal newViewportHeight, bool hasLatestQuestion,
                                                    qreal latestQuestionTop);
    Q_INVOKABLE static bool showsScrollToLatest(qreal viewportHeight, qreal endMarkerBottom, bool current);
    Q_INVOKABLE static int firstVisibleIndex(int messageCount, int latestQuestionRow, bool meetingFocusMode,
                                             bool showFullChat);
    Q_INVOKABLE static QString showEarlierLabel(int hiddenCount);
    Q_INVOKABLE static bool makesBubble(qreal rowTop, qreal rowHeight, qreal viewTop, qreal viewHeight);
    Q_INVOKABLE static qreal estimatedBubbleHeight(bool isUser, int textLength, qreal width);
    Q_INVOKABLE static int loadingDotsPhase(double msecsSinceEpoch);

    // Quick actions.
    Q_INVOKABLE static bool showsQuickActions(bool showQuestionDetected, const QString &detectedQuestionLine);

    // The status footer, under the banner that says `bannerSaid` and the notice line `noticeLine`.
    Q_INVOKABLE static bool showsStatusFooter(const QString &status, bool isLoading, bool showsStandaloneLoadingRow,
                                              bool hasInterruptedQuestion, const QVariant &lastMessageText,
                                              const QStringList &bannerSaid, const QString &noticeLine);
    // The workspace's status line, by the footer's rule: on its meetings page, where a feature that was refused
    // for want of a finished setup or a meeting sends the user, who is told there why.
    Q_INVOKABLE static bool showsWorkspaceStatus(int destination, const QString &status);

    // Transcript panes.
    Q_INVOKABLE static QString transcriptSubtitle(bool paused);
    Q_INVOKABLE static QString transcriptEmptyText(int committedLineCount, const QString &latestLine, bool paused);
    Q_INVOKABLE static QString transcriptPendingLine(bool meetingListening, const QString &latestLine,
                                                     const QVariant &lastCommitted);

    // The toolbar's mode menu as ActionMenuItem values: the modes, built-in first, the given one selected.
    Q_INVOKABLE static QVariantList modeMenuItems(const QString &activeModeId);
    // The colour of a banner accent or notice tone: "orange", "red", "brandMist", "accentBlue".
    Q_INVOKABLE static QColor accentColor(const QString &accent);
};
