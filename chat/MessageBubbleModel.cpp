/*
 * Works out how one chat row is shown from the message facts bound to it. Property writes emit
 * inputsChanged, which runs update; new response text reaches update directly. Results are held
 * and announced together by a single changed signal.
 */
#include "chat/MessageBubbleModel.h"

#include "rendering/CodingPayload.h"

// content() casts between the two enums by number, so their order must match; this compares the
// number of the last form.
static_assert(int(MessageBubbleRules::Content::markdown) == int(MessageBubbleModel::Content::Markdown));

MessageBubbleModel::MessageBubbleModel(QObject *parent)
    : QObject(parent)
{
    connect(this, &MessageBubbleModel::inputsChanged, this, &MessageBubbleModel::update);
    update();
}

void MessageBubbleModel::setResponseSource(MessageTextSource *source)
{
    if (source == m_responseSource) return;
    if (m_responseSource) m_responseSource->disconnect(this);
    m_responseSource = source;
    if (m_responseSource) connect(m_responseSource, &MessageTextSource::textChanged, this, &MessageBubbleModel::update);
    // Runs update through the constructor's connection, so no direct call is needed.
    emit inputsChanged();
}

void MessageBubbleModel::update()
{
    const QString responseText = m_responseSource ? m_responseSource->text() : QString();
    // An unset or foreign variant fails canConvert and counts as having no segments.
    const bool hasSegments = m_hasCodingPayload && m_codingPayload.canConvert<CodingPayload>() &&
                             !m_codingPayload.value<CodingPayload>().segments().isEmpty();
    const auto content = MessageBubbleRules::content(
        {m_isUser, responseText, m_isLoading, m_isStreaming, m_hasCodingPayload, hasSegments});
    // The action row and the recovery depend on the content form, so that is settled first.
    const bool actionRow = MessageBubbleRules::showsActionRow(content, responseText);
    const auto recovery = MessageBubbleRules::recovery(content, m_incomplete, m_failedRevision, m_repairAvailable,
                                                       m_repairDismissed, m_supportsRevision);
    const bool viewedScreen =
        MessageBubbleRules::showsViewedScreen(m_isUser, m_usesScreen, m_lastAssistViewedScreen, m_isLatestAnswer);
    if (content == m_content && actionRow == m_showsActionRow && recovery == m_recovery &&
        viewedScreen == m_showsViewedScreen)
        return;
    m_content = content;
    m_showsActionRow = actionRow;
    m_recovery = recovery;
    m_showsViewedScreen = viewedScreen;
    emit changed();
}
