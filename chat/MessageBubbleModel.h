#pragma once

#include "chat/MessageBubbleRules.h"
#include "rendering/MessageTextSource.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// One chat row as the view shows it: the form of its content and the actions that go with it. The
// bubble binds its message's roles and the few facts of the rest of the chat it depends on.
class MessageBubbleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isUser MEMBER m_isUser NOTIFY inputsChanged)
    Q_PROPERTY(MessageTextSource *responseSource READ responseSource WRITE setResponseSource NOTIFY inputsChanged)
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY inputsChanged)
    Q_PROPERTY(bool isStreaming MEMBER m_isStreaming NOTIFY inputsChanged)
    Q_PROPERTY(bool hasCodingPayload MEMBER m_hasCodingPayload NOTIFY inputsChanged)
    // The coding answer's payload (a CodingPayload), when it has one.
    Q_PROPERTY(QVariant codingPayload MEMBER m_codingPayload NOTIFY inputsChanged)
    Q_PROPERTY(bool incomplete MEMBER m_incomplete NOTIFY inputsChanged)
    // The revision of the answer that failed last ("" for none).
    Q_PROPERTY(QString failedRevision MEMBER m_failedRevision NOTIFY inputsChanged)
    Q_PROPERTY(bool repairAvailable MEMBER m_repairAvailable NOTIFY inputsChanged)
    Q_PROPERTY(bool repairDismissed MEMBER m_repairDismissed NOTIFY inputsChanged)
    Q_PROPERTY(bool supportsRevision MEMBER m_supportsRevision NOTIFY inputsChanged)
    Q_PROPERTY(bool usesScreen MEMBER m_usesScreen NOTIFY inputsChanged)
    Q_PROPERTY(bool lastAssistViewedScreen MEMBER m_lastAssistViewedScreen NOTIFY inputsChanged)
    Q_PROPERTY(bool isLatestAnswer MEMBER m_isLatestAnswer NOTIFY inputsChanged)

    Q_PROPERTY(Content content READ content NOTIFY changed)
    Q_PROPERTY(bool showsActionRow READ showsActionRow NOTIFY changed)
    Q_PROPERTY(bool showsCutOffNote READ showsCutOffNote NOTIFY changed)
    Q_PROPERTY(bool offersRetry READ offersRetry NOTIFY changed)
    // What Retry asks of the answer (a revision's wire value).
    Q_PROPERTY(QString retryRevision READ retryRevision NOTIFY changed)
    Q_PROPERTY(bool offersFixCode READ offersFixCode NOTIFY changed)
    Q_PROPERTY(bool showsRecovery READ showsRecovery NOTIFY changed)
    Q_PROPERTY(bool showsViewedScreen READ showsViewedScreen NOTIFY changed)
public:
    // The rule's forms, in its order.
    enum class Content { QuestionPill, LoadingRow, StructuredStreaming, StreamingText, Structured, Markdown };
    Q_ENUM(Content)

    explicit MessageBubbleModel(QObject *parent = nullptr);

    MessageTextSource *responseSource() const { return m_responseSource; }
    void setResponseSource(MessageTextSource *source);

    Content content() const { return Content(int(m_content)); }
    bool showsActionRow() const { return m_showsActionRow; }
    bool showsCutOffNote() const { return m_recovery.cutOff; }
    bool offersRetry() const { return !m_recovery.retry.isEmpty(); }
    QString retryRevision() const { return m_recovery.retry; }
    bool offersFixCode() const { return m_recovery.fixCode; }
    bool showsRecovery() const { return m_recovery.shown(); }
    bool showsViewedScreen() const { return m_showsViewedScreen; }

signals:
    void inputsChanged();
    void changed();

private:
    void update();

    bool m_isUser = false;
    QPointer<MessageTextSource> m_responseSource;
    bool m_isLoading = false;
    bool m_isStreaming = false;
    bool m_hasCodingPayload = false;
    QVariant m_codingPayload;
    bool m_incomplete = false;
    QString m_failedRevision;
    bool m_repairAvailable = false;
    bool m_repairDismissed = false;
    bool m_supportsRevision = false;
    bool m_usesScreen = false;
    bool m_lastAssistViewedScreen = false;
    bool m_isLatestAnswer = false;

    MessageBubbleRules::Content m_content = MessageBubbleRules::Content::markdown;
    bool m_showsActionRow = false;
    MessageBubbleRules::Recovery m_recovery;
    bool m_showsViewedScreen = false;
};
